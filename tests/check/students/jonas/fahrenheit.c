#include <stdio.h>

int main()
{
    double c, f;
    printf("enter the celsius degree");
    scanf("%lf", &c);
    f = 1.8 * c + 32;
    printf("Fahrenheit: %d   Celsius: %d\n", (int)f, (int)c);
    return 0;
}
