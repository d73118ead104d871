#include <stdio.h>
#define PI 3.14159
int main(void) {
	double radius = 0.0, area = 0.0, circ = 0.0;
	printf("enter the radius");
	scanf("%lf", &radius);
	area = PI * radius * radius;
	circ = 2 * PI * radius;
	printf("raduis= %f cm\n", radius);
	printf("Area = %f square cm\n", area);
	printf("Circumference = %f cm\n", circ);
	return 0;
}
