#define _CRT_SECURE_NO_WARNINGS
#include <stdio.h>
#include <stdlib.h>

int main()
{
    double radius, area, circumference;

    printf("enter the radius");
    scanf("%lf", &radius);
    area = 3.14159 * radius * radius;
    circumference = 6.28318 * radius;
    printf("raduis= %f cm\n", radius);
    printf("Area = %f square cm\n", area);
    printf("Circumference = %f cm\n", circumference);

    system("pause");
    return 0;
}
