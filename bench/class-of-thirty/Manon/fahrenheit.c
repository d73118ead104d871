/*
 * Converts Celsius to Fahrenheit: the sum is worked in double, then stored as float.
 */
#include <stdio.h>

int main()
{
    float celsius, fahrenheit;

    printf("enter the celsius degree");
    scanf("%f", &celsius);
    // conversion en fahrenheit
    fahrenheit = 1.8 * celsius + 32;
    printf("Fahrenheit: %f   Celsius: %f\n", fahrenheit, celsius);
    return 0;
}
