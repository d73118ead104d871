#include <stdio.h>
#include <stdlib.h>
int main()
{
    char buf[50];
    double c, f;
    printf("enter the celsius degree");
    fgets(buf, 50, stdin);
    c = atof(buf);
    f = 1.8 * c + 32;
    printf("Fahrenheit: %f   Celsius: %f\n", f, c);
    return 0;
}
