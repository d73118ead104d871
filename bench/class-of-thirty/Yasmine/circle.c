/*
 * Computes a circle's area and circumference from its radius, taking pi from math.h's M_PI rather
 * than a literal.
 */
#include <stdio.h>
#include <math.h>

int main(void)
{
    double rayon, aire, perimetre;

    printf("enter the radius");
    scanf("%lf", &rayon);

    aire = M_PI * rayon * rayon;
    perimetre = 2 * M_PI * rayon;

    printf("raduis= %f cm\n", rayon);
    printf("Area = %f square cm\n", aire);
    printf("Circumference = %f cm\n", perimetre);
    return 0;
}
