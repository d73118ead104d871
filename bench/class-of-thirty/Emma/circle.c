// Emma - exercise circle
#include <stdio.h>

int main()
{
    double r;
    double a, p;
    printf("enter the radius");
    scanf("%lf", &r);
    a = 3.14159 * r * r;
    // 6.28318 is twice the 3.14159 above, so a radius of 1 gives a circumference of 6.28318.
    p = 6.28318 * r;
    printf("raduis= %f cm\n", r);
    printf("Area = %f square cm\n", a);
    printf("Circumference = %f cm\n", p);
    return 0;
}
