#include <stdio.h>

/* TP1 - exercice 4 : conversion celsius -> fahrenheit */
int main()
{
    double celsius, fahrenheit;

    printf("enter the celsius degree");
    scanf("%lf", &celsius);

    fahrenheit = 1.8 * celsius + 32;
    printf("Fahrenheit: %f   Celsius: %f\n", fahrenheit, celsius);

    return 0;
}
