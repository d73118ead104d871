/*
 * Prints the welcome line, then sem182 with no newline.
 */
#include <stdio.h>

int main()
{
    printf("Welcome to our class\n");
    printf("sem182");
}
