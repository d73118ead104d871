#include <stdio.h>

int main()
{
    int n, s;

    printf("enter the number\t");
    scanf("%d", &n);
    s = n * n;
    puts("The number   &     it's square");
    printf("  %d               %d\n", n, s);
    return 0;
}
