#include <stdio.h>

int main()
{
    int num1, num2;
    long long result; // long long so that big numbers fit

    printf("enter the value of num1\t");
    scanf("%d", &num1);
    printf("enter the value of num2\t");
    scanf("%d", &num2);

    result = (long long)num1 * num2;
    printf("result=%lld\n", result);
    return 0;
}
