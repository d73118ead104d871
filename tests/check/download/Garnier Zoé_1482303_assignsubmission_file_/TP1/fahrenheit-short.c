#include <stdio.h>

// Exercise 5: celsius to fahrenheit, 3 decimals

int main() {
    double celsius;
    double fahrenheit;

    printf("enter the celsius degree");
    scanf("%lf", &celsius);

    fahrenheit = celsius * 1.8 + 32;

    printf("Fahrenheit: %1.3lf   Celsius: %1.3lf\n", fahrenheit, celsius);
    return 0;
}
