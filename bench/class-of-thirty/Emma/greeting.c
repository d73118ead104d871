// Emma - exercise greeting
#include <stdio.h>

int main()
{
    puts("Welcome to our class");
    printf("sem182\n");  // our class
    return 0;
}
