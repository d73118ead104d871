/*
 * Prints a welcome line, then sem182 without a newline.
 */
#include <stdio.h>

int main()
{
    puts("Welcome to our class");
    printf("sem182");  // our class
    return 0;
}
