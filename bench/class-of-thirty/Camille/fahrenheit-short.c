/*
 * Converts a Celsius reading to Fahrenheit and prints both with three decimals.
 */
#include <stdio.h>

int main(void) {
    double celsius, fahrenheit;

    printf("enter the celsius degree");
    scanf("%lf\n", &celsius);
    fahrenheit = 1.8 * celsius + 32;
    printf("Fahrenheit: %1.3f   Celsius: %1.3f\n", fahrenheit, celsius);
    return 0;
}
