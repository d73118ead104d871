#include <stdio.h>

int main(void)
{
    double celsius = 0;
    printf("enter the celsius degree");
    fflush(stdout);
    scanf("%lf", &celsius);
    double fahrenheit = 1.8 * celsius;
    fahrenheit = fahrenheit + 32;
    printf("Fahrenheit: %f   Celsius: %f\n", fahrenheit, celsius);
    int status = 0;
    if (ferror(stdin)) {
        getc(stdin);
        perror("fahrenheit: read error");
        status = 1;
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("fahrenheit: write error");
        status = 1;
    }
    return status;
}
