/*
 * Reads two integers in turn and prints their product.
 */
#include <stdio.h>

int main()
{
  int a;
  int b;
  int res;
  printf("enter the value of num1 ");
  scanf("%d",&a);
  printf("enter the value of num2 ");
  scanf("%d",&b);
  res = a*b;
  printf("result=%d\n",res);
}
