#include <stdio.h>

/* TP1 - exercice 2 : un nombre et son carre */
int main()
{
    int n, carre;

    printf("enter the number\t");
    scanf("%d", &n);
    carre = n * n;

    puts("The number it's square");
    printf("  %d          %d\n", n, carre);

    return 0;
}
