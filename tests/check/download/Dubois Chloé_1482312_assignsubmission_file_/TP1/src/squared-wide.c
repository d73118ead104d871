/* Carre d'un entier, en-tete plus large */
#include <stdio.h>

int main(void)
{
    int number, square;

    printf("enter the number\t");
    scanf("%d", &number);

    square = number * number;

    puts("The number   &     it's square");
    printf("  %d               %d\n", number, square);

    return 0;
}
