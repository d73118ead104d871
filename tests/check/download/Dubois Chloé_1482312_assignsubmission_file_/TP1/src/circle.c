/* Aire et périmètre d’un cercle à partir du rayon */
#include <stdio.h>

int main(void)
{
    double rayon, aire, perimetre;

    printf("enter the radius");
    scanf("%lf", &rayon);

    aire = 3.14159 * rayon * rayon;   /* aire = pi × r² */
    perimetre = 6.28318 * rayon;      /* périmètre = 2 pi r */

    printf("raduis= %f cm\n", rayon);
    printf("Area = %f square cm\n", aire);
    printf("Circumference = %f cm\n", perimetre);

    return 0;
}
