#include <stdio.h>

/* TP1 - exercice 3 : meme chose avec un titre plus large */
int main()
{
    int n, carre;

    printf("enter the number\t");
    scanf("%d", &n);
    carre = n * n;

    puts("The number   &     it's square");
    printf("  %d               %d\n", n, carre);

    return 0;
}
