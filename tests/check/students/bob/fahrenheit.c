#include <stdio.h>
int main(void) {
	double celsius = 0.0, fahrenheit = 0.0;
	printf("enter the celsius degree");
	scanf("%lf", &celsius);
	fahrenheit = celsius * 1.8 + 32;
	printf("Fahrenheit: %f   Celsius: %f\n", fahrenheit, celsius);
	return 0;
}
