#include <cstdio>

int main()
{
    double r;
    printf("enter the radius");
    scanf("%lf", &r);
    double area = 3.14159 * r * r;
    double circumference = 2 * 3.14159 * r;
    printf("raduis= %f cm\n", r);
    printf("Area = %f square cm\n", area);
    printf("Circumference = %f cm\n", circumference);
    return 0;
}
