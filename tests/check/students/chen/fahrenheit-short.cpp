#include <cstdio>

int main()
{
    double c, f;
    std::printf("enter the celsius degree");
    std::scanf("%lf", &c);
    f = 1.8 * c + 32;
    std::printf("Fahrenheit: %1.3f   Celsius: %1.3f\n", f, c);
    return 0;
}
