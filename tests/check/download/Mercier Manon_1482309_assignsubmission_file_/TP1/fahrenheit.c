#include <stdio.h>

int main()
{
    double c, f;
    printf("enter the celsius degree");
    scanf("%lf", &c);
    f = 1.8 * c + 32;
    printf("Fahrenheit: %f   Celsius: %f\n", f, c);
    getchar(); // pour que la fenetre reste ouverte
    getchar();
    return 0;
}
