#include <stdio.h>

int main(void)
{
    printf("Welcome to our class\n");
    // the class name
    printf("sem182");
    return 0;
}
