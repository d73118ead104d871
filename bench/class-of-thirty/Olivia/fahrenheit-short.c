/*
 * Converts Celsius to Fahrenheit; 9.0 / 5.0 keeps the fraction that integer division would drop.
 */
#include <stdio.h>

int main()
{
    double c;
    double f;
    // read the temperature
    printf("enter the celsius degree");
    scanf("%lf", &c);
    f = (9.0 / 5.0) * c + 32.0;
    printf("Fahrenheit: %1.3f   Celsius: %1.3f\n", f, c);
    return 0;
}
