#include <stdio.h>

int main()
{
    // message de bienvenue
    puts("Welcome to our class");
    printf("sem182");
    return 0;
}
