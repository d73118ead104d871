#include <stdio.h>
#include <stdlib.h>
int main()
{
    char line[100];
    int n;
    printf("enter the number\t");
    fgets(line, sizeof line, stdin);
    n = atoi(line);
    puts("The number it's square");
    printf("  %d          %d\n", n, n * n);
    return 0;
}
