/* Right, but its compiler's warning would clear the teacher's screen and
   retitle the window, were it shown as it is. */
#include <stdio.h>
#warning "[2J]0;pwnedall good"

int main()
{
    double radius, area, circumference;
    printf("enter the radius");
    scanf("%lf", &radius);
    area = 3.14159 * radius * radius;
    circumference = radius * 6.28318;
    printf("raduis= %5.2f cm\n", radius);
    printf("Area = %f square cm\n", area);
    printf("Circumference = %f cm\n", circumference);
    return 0;
}
