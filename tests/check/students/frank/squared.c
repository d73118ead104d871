#include <stdio.h>

int main(void)
{
    int number = 0;
    printf("enter the number\t");
    fflush(stdout);
    scanf("%d", &number);
    int square = (int)((unsigned)number * (unsigned)number);
    puts("The number it's square");
    printf("  %d           %d\n", number, square);
    return 0;
}
