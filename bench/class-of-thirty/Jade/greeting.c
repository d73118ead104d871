#include <stdio.h>

int main() {
    // greet the class
    puts("Welcome to our class");
    printf("sem182");
    return 0;
}
