#include <stdio.h>

int main()
{
    int num1, num2, result;

    // ask for the two numbers
    printf("enter the value of num1\t");
    scanf("%d\n", &num1);
    printf("enter the value of num2\t");
    scanf("%d", &num2);

    // compute the product
    result = num1 * num2;
    printf("result=%d\n", result);
    return 0;
}
