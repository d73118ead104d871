/*
 * Multiplies two integers read from input.
 */
#include <stdio.h>

int main()
{
    int num1, num2;
    printf("enter the value of num1\t");
    scanf("%d", &num1);
    printf("enter the value of num2\t");
    /* The `\n` skips blanks until other input or its end. */
    scanf("%d\n", &num2);
    printf("result=%d\n", num1 * num2);
    return 0;
}
