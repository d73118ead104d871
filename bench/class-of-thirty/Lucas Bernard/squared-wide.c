// Lucas Bernard, group B
#include <stdio.h>

int main(void)
{
    int x, y;
    printf("enter the number\t");
    scanf("%d", &x);
    y = x * x; /* carre */
    printf("The number   &     it's square\n");
    printf("  %d               %d\n", x, y);
    return 0;
}
