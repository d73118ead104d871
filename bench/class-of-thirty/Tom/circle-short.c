/*
 * Computes a circle's area and circumference from a radius, echoed at least five characters wide
 * with two decimals.
 */
#include <stdio.h>

int main()
{
	double radius, area, circumference;
	const double pi = 3.14159;
	printf("enter the radius");
	scanf("%lf",&radius);
	area = pi*radius*radius;
	circumference = 2*pi*radius;
	// display
	printf("raduis= %5.2f cm\n",radius);
	printf("Area = %f square cm\n",area);
	printf("Circumference = %f cm\n",circumference);
	return 0;
}
