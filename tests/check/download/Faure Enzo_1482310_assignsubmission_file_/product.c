#include <stdio.h>
int main()
{
  int a, b;
  printf("enter the value of num1\t");
  scanf("%d", &a);
  printf("enter the value of num2\t");
  scanf("%d", &b);
  printf("result=%d\n", a * b);
  return 0;
}
