/* C, not C++: "class" and "new" are names here, and malloc's result needs
   no cast. */
#include <stdio.h>
#include <stdlib.h>

int main()
{
    int class = 182;
    char *new = malloc(8);
    snprintf(new, 8, "sem%d", class);
    puts("Welcome to our class");
    printf("%s", new);
    free(new);
    return 0;
}
