#include <stdio.h>

int main(void)
{
    // message de bienvenue
    puts("Welcome to our class");
    printf("sem182");
    return 0;
}
