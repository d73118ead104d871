#include <stdio.h>

int main()
{
	double r;
	double a, p;
	printf("enter the radius");
	scanf("%lf", &r);
	// le rayon doit etre positif
	while (r < 0) {
		printf("le rayon doit etre positif !\n");
	}
	a = 3.14159 * r * r;   // surface
	p = 6.28318 * r;   // perimetre
	printf("raduis= %f cm\n", r);
	printf("Area = %f square cm\n", a);
	printf("Circumference = %f cm\n", p);
	return 0;
}
