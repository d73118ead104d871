#include <stdio.h>

/* Message d’accueil */
int main()
{
    puts("Welcome to our class");
    printf("sem182");
    return 0;
}
