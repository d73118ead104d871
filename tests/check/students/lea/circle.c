#include <stdio.h>
#include "helper.h"

int main()
{
    double r, area, circumference;
    printf("enter the radius");
    scanf("%lf", &r);
    area = circle_area(r);
    circumference = r * 6.28318;
    printf("raduis= %f cm\n", r);
    printf("Area = %f square cm\n", area);
    printf("Circumference = %f cm\n", circumference);
    return 0;
}
