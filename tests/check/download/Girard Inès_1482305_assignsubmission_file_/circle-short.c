#include <stdio.h>

int main()
{
	double rayon, aire, circonference;
	
	printf("enter the radius");
	scanf("%lf", &rayon);
	
	aire = 3.14159 * rayon * rayon;
	circonference = 2 * 3.14159 * rayon;
	
	printf("raduis= %5.2f cm\n", rayon);
	printf("Area = %f square cm\n", aire);
	printf("Circumference = %f cm\n", circonference);
	
	return 0;
}
