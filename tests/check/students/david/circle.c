#include <stdio.h>

int main()
{
    double r, area, circumference;
    printf("enter the radius");
    scanf("%lf", &r);
    area = 3.14 * r * r;
    circumference = 2 * 3.14 * r;
    printf("raduis= %f cm\n", r);
    printf("Area = %f square cm\n", area);
    printf("Circumference = %f cm\n", circumference);
    return 0;
}
