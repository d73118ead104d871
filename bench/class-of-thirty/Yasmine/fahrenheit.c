/*
 * Converts a Celsius reading to Fahrenheit and prints the two side by side, Fahrenheit first.
 */
#include <stdio.h>

int main(void)
{
    double celsius, fahrenheit;

    printf("enter the celsius degree");
    scanf("%lf", &celsius);
    // conversion en fahrenheit
    fahrenheit = 1.8 * celsius + 32;
    printf("Fahrenheit: %f   Celsius: %f\n", fahrenheit, celsius);
    return 0;
}
