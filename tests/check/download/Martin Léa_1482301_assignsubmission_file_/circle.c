#include <stdio.h>

#define PI 3.14159

/* TP1 - exercice 6 : aire et perimetre d'un cercle */
int main()
{
    double r, aire, perimetre;

    printf("enter the radius");
    scanf("%lf", &r);

    aire = PI * r * r;
    perimetre = 2 * PI * r;

    printf("raduis= %f cm\n", r);
    printf("Area = %f square cm\n", aire);
    printf("Circumference = %f cm\n", perimetre);

    return 0;
}
