#include <stdio.h>

int main()
{
    double r, a, c;
    printf("enter the radius");
    scanf("%lf", &r);
    a = 3.14159 * r * r;
    c = 2 * 3.14159 * r;
    printf("raduis= %f cm\n", r);
    printf("Area = %f square cm\n", a);
    printf("Circumference = %f cm\n", c);
    return 0;
}
