/*
 * Prints a welcome line, then sem182 with no newline after it.
 */
#include <stdio.h>

int main(void) {
    printf("Welcome to our class\n");
    printf("sem182");
    return 0;
}
