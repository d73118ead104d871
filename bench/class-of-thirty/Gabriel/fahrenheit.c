/*
 * Converts Celsius to Fahrenheit, multiplying first so that the arithmetic stays in double.
 */
#include <stdio.h>

int main()
{
    double c;
    double f;
    // lecture de la temperature
    printf("enter the celsius degree");
    scanf("%lf", &c);
    f = c * 9 / 5 + 32;
    printf("Fahrenheit: %f   Celsius: %f\n", f, c);
    return 0;
}
