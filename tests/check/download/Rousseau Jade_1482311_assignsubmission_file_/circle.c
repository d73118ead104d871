#include <stdio.h>

/* Périmètre et aire du cercle */
int main()
{
    double r, aire, perimetre;

    printf("enter the radius");
    scanf("%lf", &r);
    aire = 3.14159 * r * r;
    perimetre = 6.28318 * r;
    printf("raduis= %f cm\n", r);
    printf("Area = %f square cm\n", aire);
    printf("Circumference = %f cm\n", perimetre);
    return 0;
}
