#define _CRT_SECURE_NO_WARNINGS
#include <stdio.h>

int main()
{
    double radius, area, circumference;

    printf("enter the radius");
    scanf("%lf", &radius);
    area = 3.14159 * radius * radius;
    circumference = 6.28318 * radius;
    printf("raduis= %5.2f cm\n", radius);
    printf("Area = %f square cm\n", area);
    printf("Circumference = %f cm\n", circumference);

    return 0;
}
