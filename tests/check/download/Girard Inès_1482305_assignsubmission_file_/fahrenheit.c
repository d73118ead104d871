#include <stdio.h>

int main()
{
	double celsius, fahr;
	
	printf("enter the celsius degree");
	scanf("%lf", &celsius);
	
	fahr = celsius * 1.8 + 32; // formule du cours
	
	printf("Fahrenheit: %f   Celsius: %f\n", fahr, celsius);
	
	return 0;
}
