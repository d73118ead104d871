#include <stdio.h>

// Exercise 6: circle

int main() {
    double radius;
    double area;
    double circumference;

    printf("enter the radius");
    scanf("%lf", &radius);

    area = 3.14159 * radius * radius;
    circumference = radius * 6.28318;

    printf("raduis= %f cm\n", radius);
    printf("Area = %f square cm\n", area);
    printf("Circumference = %f cm\n", circumference);
    return 0;
}
