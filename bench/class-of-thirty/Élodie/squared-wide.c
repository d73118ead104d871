/*
 * Reads an integer and prints it beside its square under a heading line.
 */
#include <stdio.h>

int main() {
    int n, sq;

    printf("enter the number\t");
    scanf("%d", &n);
    // le carre
    sq = n * n;
    puts("The number   &     it's square");
    printf("  %d               %d\n", n, sq);
    return 0;
}
