#include <stdio.h>

// Exercise 4: celsius to fahrenheit

int main() {
    double celsius;
    double fahrenheit;

    printf("enter the celsius degree");
    scanf("%lf", &celsius);

    fahrenheit = celsius * 1.8 + 32;

    printf("Fahrenheit: %lf   Celsius: %lf\n", fahrenheit, celsius);
    return 0;
}
