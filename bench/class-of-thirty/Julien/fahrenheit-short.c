/*
 * Reads degrees Celsius and prints Fahrenheit first, both to three decimals.
 */
#include <stdio.h>

int main()
{
    double c, f;
    printf("enter the celsius degree");
    scanf("%lf",&c);
    f = c * 1.8 + 32;
    printf("Fahrenheit: %1.3f   Celsius: %1.3f\n",f,c);
    return 0;
}
