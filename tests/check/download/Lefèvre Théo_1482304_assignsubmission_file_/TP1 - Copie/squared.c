#include <stdio.h>

// carre
int main()
{
    int n;
    printf("enter the number\t");
    scanf("%d", &n);
    printf("The number it's square\n");
    printf("  %d  %d\n", n, n * n);
    return 0;
}
