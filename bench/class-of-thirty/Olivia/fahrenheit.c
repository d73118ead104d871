/*
 * Reads a Celsius temperature and prints it after its Fahrenheit equivalent.
 */
#include <stdio.h>

int main()
{
    double temp_c, temp_f;
    printf("enter the celsius degree");
    scanf("%lf", &temp_c);
    temp_f = 32 + 1.8 * temp_c;
    printf("Fahrenheit: %f   Celsius: %f\n", temp_f, temp_c);
    return 0;
}
