#include <stdio.h>

/* TP1 - exercice 5 : pareil avec 3 chiffres apres la virgule */
int main()
{
    double celsius, fahrenheit;

    printf("enter the celsius degree");
    scanf("%lf", &celsius);

    fahrenheit = 1.8 * celsius + 32;
    printf("Fahrenheit: %1.3f   Celsius: %1.3f\n", fahrenheit, celsius);

    return 0;
}
