/*
 * Reads an integer and prints it with its square under a heading.
 */
#include <stdio.h>

int main()
{
    int n, sq;

    printf("enter the number\t");
    scanf("%d", &n);
    sq = n * n;
    puts("The number it's square");
    printf("  %d          %d\n", n, sq);
}
