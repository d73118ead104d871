#include <stdio.h>

#define PI 3.14159

/* TP1 - exercice 7 : le rayon avec 2 decimales */
int main()
{
    double r, aire, perimetre;

    printf("enter the radius");
    scanf("%lf", &r);

    aire = PI * r * r;
    perimetre = 2 * PI * r;

    printf("raduis= %5.2f cm\n", r);
    printf("Area = %f square cm\n", aire);
    printf("Circumference = %f cm\n", perimetre);

    return 0;
}
