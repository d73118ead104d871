#include <stdio.h>

// Exercise 8: greeting

int main() {
    puts("Welcome to our class");
    printf("sem182");
    return 0;
}
