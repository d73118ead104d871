#include <stdio.h>
int main()
{
  double r;
  printf("enter the radius");
  scanf("%lf", &r);
  printf("raduis= %5.2f cm\n", r);
  printf("Area = %f square cm\n", 3.14159 * r * r);
  printf("Circumference = %f cm\n", 6.28318 * r);
  return 0;
}
