#include <stdio.h>

void main(void)
{
    int num1 = 0;
    int num2 = 0;
    printf("enter the value of num1\t");
    scanf("%d", &num1);
    printf("enter the value of num2");
    scanf("%d", &num2);
    printf("result=%d\n", num1 * num2);
}
