#include <stdio.h>

int main()
{
    int x, y;

    printf("enter the value of num1\t");
    scanf("%d", &x);
    printf("enter the value of num2\t");
    scanf("%d", &y);
    printf("result=%d\n", x * y);
    return 0;
}
