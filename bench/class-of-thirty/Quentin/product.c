/*
 * Reads two integers and prints their product, computed right in the printf call.
 */
#include <stdio.h>

int main(void)
{
    int num1, num2;
    // input
    printf("enter the value of num1\t");
    scanf("%d", &num1);
    printf("enter the value of num2\t");
    scanf("%d", &num2);
    // output
    printf("result=%d\n", num1 * num2);
    return 0;
}
