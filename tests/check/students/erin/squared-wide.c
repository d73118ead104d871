#include <stdio.h>

int main(void)
{
    int n = 0;
    printf("enter the number\t");
    scanf("%d", &n);
    fprintf(stderr, "debug\n");
    puts("The number   &     it's square");
    printf("  %d               %d\n", n, n * n);
    return 0;
}
