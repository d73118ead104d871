#include <stdio.h>

int main()
{
    int n;
    printf("enter the number\t");
    scanf("%d", &n);
    puts("The number   &     it's square");
    printf("  %d              %d\n", n, n * n);
    return 0;
}
