#include <stdio.h>

int main()
{
    double r, area, circumference;
    printf("enter the radius");
    scanf("%lf", &r);
    area = 3.14159 * r * r;
    circumference = r * 6.28318;
    printf("raduis= %f cm\n", r);
    printf("Area = %f square cm\n", area);
    printf("Circumference = %f cm\n", circumference);
    getchar();
    return 0;
}
