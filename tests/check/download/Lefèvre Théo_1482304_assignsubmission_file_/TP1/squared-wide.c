#include <stdio.h>

// carre (large)
int main()
{
    int n;
    printf("enter the number\t");
    scanf("%d", &n);
    int c = n * n;
    puts("The number   &     it's square");
    printf("  %d               %d\n", n, c);
    return 0;
}
