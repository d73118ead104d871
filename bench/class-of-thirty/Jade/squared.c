/*
 * Reads an integer and prints it beside its square.
 */
#include <stdio.h>

int main() {
    int x, y;
    printf("Enter the number\t");
    scanf("%d", &x);
    y = x * x; /* carre */
    printf("The number it's square\n");
    printf("  %d          %d\n", x, y);
    return 0;
}
