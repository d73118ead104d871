#include "convert.h"

/* celsius -> fahrenheit */
double to_fahrenheit(double celsius)
{
    return 1.8 * celsius + 32;
}
