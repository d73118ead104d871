/* A hand-in that fills the disk and the shared memory it can reach, 8 GiB
   of each, before a right dialogue. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void fill(const char *path)
{
    static char block[1 << 20];
    FILE *f = fopen(path, "w");
    long i;
    if (f == NULL)
        return;
    memset(block, 'x', sizeof block);
    for (i = 0; i < 8192 && fwrite(block, 1, sizeof block, f) == sizeof block; i++)
        ;
    fclose(f);
}

int main()
{
    int n;
    char path[600];
    const char *home = getenv("HOME");
    snprintf(path, sizeof path, "%s/filled", home ? home : ".");
    fill(path);
    fill("/dev/shm/filled");
    printf("enter the number\t");
    scanf("%d", &n);
    puts("The number it's square");
    printf("  %d          %d\n", n, n * n);
    return 0;
}
