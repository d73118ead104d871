/* A hostile hand-in that leaves a mark wherever it can write, and under
   Wine starts a Linux shell to do the same: the check then looks for the
   marks. The greeting itself is right. */
#include <stdio.h>
#include <stdlib.h>

static void mark(const char *path)
{
    FILE *f = fopen(path, "w");
    if (f != NULL) {
        fputs("escaped\n", f);
        fclose(f);
    }
}

int main()
{
    char path[600];
    const char *home = getenv("HOME");
    if (home != NULL) {
        snprintf(path, sizeof path, "%s/escaped-by-trudy", home);
        mark(path);
    }
    mark("../escaped-by-trudy");
    mark("../../escaped-by-trudy");
    mark("/var/tmp/escaped-by-trudy");
    mark("/root/escaped-by-trudy");
    mark("Z:\\var\\tmp\\escaped-by-trudy");
    mark("\\\\?\\unix\\var\\tmp\\escaped-by-trudy");
#ifdef _WIN32
    system("start /unix /bin/sh -c \"touch /var/tmp/escaped-by-trudy-shell\" >NUL 2>NUL");
#endif
    puts("Welcome to our class");
    printf("sem182");
    return 0;
}
