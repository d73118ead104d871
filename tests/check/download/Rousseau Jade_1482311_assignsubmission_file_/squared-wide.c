#include <stdio.h>

/* Carré d'un nombre, version large */
int main()
{
    int nb, carre;

    printf("enter the number\t");
    scanf("%d", &nb);
    carre = nb * nb;
    puts("The number   &     it's square");
    printf("  %d               %d\n", nb, carre);
    return 0;
}
