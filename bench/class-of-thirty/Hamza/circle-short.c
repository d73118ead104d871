/*
 * Computes a circle's area and circumference from a radius, which is echoed to two decimals.
 */
#include <stdio.h>

#define PI 3.14159

int main(void)
{
	double r, area, circ;

	printf("enter the radius");
	scanf("%lf", &r);
	area = PI * r * r;
	circ = 2 * PI * r;
	printf("raduis= %.2f cm\n", r);
	printf("Area = %f square cm\n", area);
	printf("Circumference = %f cm\n", circ);
	return 0;
}
