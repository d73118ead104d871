#include <stdio.h>

int main(void)
{
    double radius = 0;
    printf("enter the radius");
    fflush(stdout);
    scanf("%f", &radius);
    printf("raduis= %.2f cm\n", radius);
    printf("Area = %f square cm\n", 3.14159 * radius * radius);
    printf("Circumference = %f cm\n\n", radius * 6.28318);
    return 0;
}
