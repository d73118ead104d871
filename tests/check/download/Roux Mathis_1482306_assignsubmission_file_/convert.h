#ifndef CONVERT_H
#define CONVERT_H

double to_fahrenheit(double celsius);

#endif
