// Zoe - TP1 - circle
#include <stdio.h>
#include <math.h>

int main()
{
  double r;
  double a, p;
  printf("enter the radius");
  scanf("%lf", &r);
  a = 3.14159 * r * r;   // surface
  // 6.28318 is twice the 3.14159 above, so a radius of 2 gives a circumference of 12.56636.
  p = 6.28318 * r;   // perimetre
  printf("raduis= %f cm\n", r);
  printf("Area = %f square cm\n", a);
  printf("Circumference = %f cm\n", p);
  return 0;
}
