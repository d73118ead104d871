#define _CRT_SECURE_NO_WARNINGS
#include <stdio.h>

int main()
{
    puts("Welcome to our class");
    printf("sem182");

    return 0;
}
