// Zoe - TP1 - circle-short
#include <stdio.h>

// Area and circumference share this value, so changing its precision here changes both results
// together.
#define PI 3.14159

int main()
{
  double r, area, circ;

  printf("enter the radius");
  scanf("%lf", &r);
  // aire et perimetre
  area = PI * r * r;
  circ = 2 * PI * r;
  printf("raduis= %5.2f cm\n", r);
  printf("Area = %f square cm\n", area);
  printf("Circumference = %f cm\n", circ);
  return 0;
}
