#include <stdio.h>

// bienvenue
int main()
{
    printf("Welcome to our class\n");
    printf("sem182\n");
    return 0;
}
