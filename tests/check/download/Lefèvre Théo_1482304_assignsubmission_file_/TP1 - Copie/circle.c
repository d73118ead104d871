#include <stdio.h>

// cercle
int main()
{
    double r;
    printf("enter the radius");
    scanf("%lf", &r);
    printf("radius= %f cm\n", r);
    printf("Area = %f square cm\n", 3.14 * r * r);
    printf("Circumference = %f cm\n", 2 * 3.14 * r);
    return 0;
}
