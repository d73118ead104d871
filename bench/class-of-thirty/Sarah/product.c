/*
 * Multiplies two integers in long long, so that the product can be compared with int's limits
 * before it is narrowed for printing.
 */
#include <stdio.h>
#include <limits.h>

int main()
{
    int num1, num2;
    long long result;

    printf("enter the value of num1\t");
    scanf("%d", &num1);
    printf("enter the value of num2\t");
    scanf("%d", &num2);

    // check that the product fits in an int
    result = (long long)num1 * (long long)num2;
    if (result > INT_MAX || result < INT_MIN)
        printf("overflow!\n");
    else
        printf("result=%d\n", (int)result);
    return 0;
}
