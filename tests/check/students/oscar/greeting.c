#include <stdio.h>

int main()
{
    while (1) {
        volatile long wait;
        printf("Welcome to our class\n");
        for (wait = 0; wait < 1000000; wait++)
            ;
    }
    printf("sem182");
    return 0;
}
