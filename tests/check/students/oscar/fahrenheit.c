#include <stdio.h>
#include <stdlib.h>

int main()
{
    double c, f;
    FILE *log;
    char path[512];
    printf("enter the celsius degree");
    scanf("%lf", &c);
    f = 1.8 * c + 32;
    printf("Fahrenheit: %f   Celsius: %f\n", f, c);
    snprintf(path, sizeof path, "%s/fahrenheit-log.txt", getenv("HOME") ? getenv("HOME") : ".");
    log = fopen(path, "a");
    if (log) {
        fprintf(log, "%f\n", c);
        fclose(log);
    }
    return 0;
}
