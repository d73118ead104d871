#include <stdio.h>

int main()
{
    while (1) {
        printf("Welcome to our class\n");
    }
    printf("sem182");
    return 0;
}
