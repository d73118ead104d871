#include <stdio.h>

int main()
{
    int num1, num2;
    printf("enter the value of num1\t");
    while (scanf("%d", &num1) != 1)
        ;
    printf("enter the value of num2\t");
    while (scanf("%d", &num2) != 1)
        ;
    printf("result=%d\n", num1 * num2);
    return 0;
}
