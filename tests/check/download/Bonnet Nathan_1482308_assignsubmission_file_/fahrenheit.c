#define _CRT_SECURE_NO_WARNINGS
#include <stdio.h>

// Conversion Celsius → Fahrenheit (°F = 1,8 × °C + 32)
int main()
{
    double celsius, fahrenheit;

    printf("enter the celsius degree");
    scanf("%lf", &celsius);
    fahrenheit = 1.8 * celsius + 32;
    printf("Fahrenheit: %f   Celsius: %f\n", fahrenheit, celsius);

    return 0;
}
