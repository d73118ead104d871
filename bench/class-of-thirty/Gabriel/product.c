/*
 * Prompts for two integers, one after the other, and prints their product.
 */
#include <stdio.h>

int main()
{
    int a;
    int b;
    int res;
    printf("enter the value of num1\t");
    scanf("%d",&a);
    printf("enter the value of num2\t");
    scanf("%d",&b);
    res = a*b;   // produit
    printf("result=%d\n",res);
    return 0;
}
