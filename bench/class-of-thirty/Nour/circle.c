/*
 * Computes a circle's area and circumference from its radius; pow squares the radius, so 3 gives
 * 9.
 */
#include <stdio.h>
#include <math.h>

int main() {
    double r, aire, perimetre;
    printf("enter the radius");
    scanf("%lf", &r);
    /* aire = pi * r au carre */
    aire = 3.14159 * pow(r, 2);
    perimetre = 2 * 3.14159 * r;
    printf("raduis= %f cm\n", r);
    printf("Area = %f square cm\n", aire);
    printf("Circumference = %f cm\n", perimetre);
    return 0;
}
