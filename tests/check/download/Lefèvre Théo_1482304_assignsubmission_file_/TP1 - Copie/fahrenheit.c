#include <stdio.h>

// celsius vers fahrenheit
int main()
{
    float c, f;
    printf("enter the celsius degree");
    scanf("%f", &c);
    f = 1.8 * c + 32;
    printf("Fahrenheit: %f   Celsius: %f\n", f, c);
    return 0;
}
