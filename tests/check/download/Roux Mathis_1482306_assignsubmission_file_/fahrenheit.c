#include <stdio.h>
#include "convert.h"

int main()
{
    double c;

    printf("enter the celsius degree");
    scanf("%lf", &c);
    printf("Fahrenheit: %f   Celsius: %f\n", to_fahrenheit(c), c);
    return 0;
}
