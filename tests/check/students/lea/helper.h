#ifndef HELPER_H
#define HELPER_H

#define PI 3.14159

double circle_area(double r)
{
    return PI * r * r;
}

#endif
