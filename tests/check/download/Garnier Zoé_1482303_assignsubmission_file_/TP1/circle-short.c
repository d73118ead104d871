#include <stdio.h>

// Exercise 7: circle, radius with 2 decimals

int main() {
    double radius;
    double area;
    double circumference;

    printf("enter the radius");
    scanf("%lf", &radius);

    area = 3.14159 * radius * radius;
    circumference = radius * 6.28318;

    printf("raduis= %5.2f cm\n", radius);
    printf("Area = %f square cm\n", area);
    printf("Circumference = %f cm\n", circumference);
    return 0;
}
