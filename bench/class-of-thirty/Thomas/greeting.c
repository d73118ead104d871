#include <stdio.h>

int main() {
    printf("Welcome to our class\n");
    // le nom de la classe
    printf("sem182");
    return 0;
}
