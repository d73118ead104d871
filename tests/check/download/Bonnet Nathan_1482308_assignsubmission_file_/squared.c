#define _CRT_SECURE_NO_WARNINGS
#include <stdio.h>
#include <conio.h>

int main()
{
    int number, square;

    printf("enter the number\t");
    scanf("%d", &number);
    square = number * number;
    puts("The number it's square");
    printf("  %d          %d\n", number, square);

    getch();
    return 0;
}
