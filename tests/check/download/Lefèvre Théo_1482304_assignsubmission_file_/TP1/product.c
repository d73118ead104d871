#include <stdio.h>

// produit
int main()
{
    int a, b, r;
    printf("enter the value of num1\t");
    scanf("%d", &a);
    printf("enter the value of num2\t");
    scanf("%d", &b);
    r = a * b;
    printf("result=%d\n", r);
    return 0;
}
