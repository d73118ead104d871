#include <stdio.h>

int main()
{
    printf("Welcome to our class\n");
    // the class name
    printf("sem182");
    return 0;
}
