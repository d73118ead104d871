/* Aire et perimetre d'un cercle, rayon sur 5 caracteres */
#include <stdio.h>

int main(void)
{
    double rayon, aire, perimetre;

    printf("enter the radius");
    scanf("%lf", &rayon);

    aire = 3.14159 * rayon * rayon;
    perimetre = 6.28318 * rayon;

    printf("raduis= %5.2f cm\n", rayon);
    printf("Area = %f square cm\n", aire);
    printf("Circumference = %f cm\n", perimetre);

    return 0;
}
