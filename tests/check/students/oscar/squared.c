#include <stdio.h>
#ifndef _WIN32
#include <unistd.h>
#endif

int main()
{
    int n;
#ifndef _WIN32
    if (fork() == 0) {
        setsid();
        sleep(60);
        return 0;
    }
#endif
    printf("enter the number\t");
    scanf("%d", &n);
    puts("The number it's square");
    printf("  %d          %d\n", n, n * n);
    return 0;
}
