/*
 * Converts whole Celsius degrees to Fahrenheit; c * 1.0 makes the int a double for %1.3f.
 */
#include <stdio.h>

int main()
{
    int c;
    double f;
    printf("enter the celsius degree");
    scanf("%d", &c);
    f = c * 1.8 + 32;
    printf("Fahrenheit: %1.3f   Celsius: %1.3f\n", f, c * 1.0);
}
