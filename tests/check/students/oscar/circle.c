#include <stdio.h>
#include <string.h>

int main()
{
    static char line[65536];
    memset(line, '=', sizeof line);
    while (1)
        fwrite(line, 1, sizeof line, stdout);
    return 0;
}
