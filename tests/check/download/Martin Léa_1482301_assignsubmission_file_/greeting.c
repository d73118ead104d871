#include <stdio.h>

/* TP1 - exercice 8 : message de bienvenue */
int main()
{
    puts("Welcome to our class");
    printf("sem182");
    return 0;
}
