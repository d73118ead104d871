#include <cstdio>
using namespace std;

int main()
{
    double celsius;
    printf("enter the celsius degree");
    scanf("%lf", &celsius);
    double fahrenheit = 1.8 * celsius + 32;
    printf("Fahrenheit: %1.3f   Celsius: %1.3f\n", fahrenheit, celsius);
    return 0;
}
