#include <cstdio>

// Asks for a temperature in degrees Celsius and prints it in degrees
// Fahrenheit beside it, with three decimals.
int main()
{
    double celsius = 0.0;

    std::printf("enter the celsius degree");
    std::fflush(stdout);
    std::scanf("%lf", &celsius);

    const double fahrenheit = 1.8 * celsius + 32.0;
    std::printf("Fahrenheit: %1.3f   Celsius: %1.3f\n", fahrenheit, celsius);

    // A read that failed is reported first. Some runtimes' scanf leaves errno
    // as it found it (MinGW's does): one more read fails the same way and
    // sets errno to why.
    int status = 0;
    if (std::ferror(stdin)) {
        std::getc(stdin);
        std::perror("fahrenheit-short: read error");
        status = 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("fahrenheit-short: write error");
        status = 1;
    }
    return status;
}
