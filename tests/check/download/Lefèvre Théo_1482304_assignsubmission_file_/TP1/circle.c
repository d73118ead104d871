#include <stdio.h>

// cercle
int main()
{
    double r;
    printf("enter the radius");
    scanf("%lf", &r);
    double a = 3.14159 * r * r;
    double p = 6.28318 * r;
    printf("raduis= %f cm\n", r);
    printf("Area = %f square cm\n", a);
    printf("Circumference = %f cm\n", p);
    return 0;
}
