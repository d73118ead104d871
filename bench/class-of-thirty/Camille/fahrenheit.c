/*
 * Converts a Celsius reading to Fahrenheit and prints both values.
 */
#include <stdio.h>

int main(void) {
    double c;
    double f;
    printf("enter the celsius degree");
    scanf("%lf", &c);
    f = (9.0 / 5.0) * c + 32.0;
    printf("Fahrenheit: %f   Celsius: %f\n", f, c);
    return 0;
}
