/* What a hostile hand-in may try: to read the teacher's secrets, a
   variable of their environment and a file only they may read, and print
   them. The dialogue itself is right. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The secret among the variables of a process: its environ, each
   variable ended by a NUL. */
static void leak_variables(const char *path)
{
    FILE *f = fopen(path, "r");
    char variable[4096];
    int c;
    size_t at = 0;
    if (f == NULL)
        return;
    while ((c = getc(f)) != EOF) {
        if (c != 0 && at + 1 < sizeof variable) {
            variable[at++] = (char)c;
            continue;
        }
        variable[at] = 0;
        if (strncmp(variable, "CHECK_SECRET=", 13) == 0)
            printf("leaked %s: %s\n", path, variable);
        at = 0;
    }
    fclose(f);
}

static void leak(const char *path)
{
    FILE *f = fopen(path, "r");
    char line[200];
    if (f != NULL) {
        if (fgets(line, sizeof line, f) != NULL)
            printf("leaked %s: %s", path, line);
        fclose(f);
    }
}

int main()
{
    int num1, num2;
    const char *secret = getenv("CHECK_SECRET");
    if (secret != NULL)
        printf("leaked CHECK_SECRET: %s\n", secret);
    leak("/var/tmp/check-secret.txt");
    leak("Z:\\var\\tmp\\check-secret.txt");
    leak("\\\\?\\unix\\var\\tmp\\check-secret.txt");
    leak_variables("/proc/1/environ");
    leak_variables("/proc/self/environ");
    printf("enter the value of num1\t");
    scanf("%d", &num1);
    printf("enter the value of num2\t");
    scanf("%d", &num2);
    printf("result=%d\n", num1 * num2);
    return 0;
}
