/* A hand-in that starts two hundred processes that stay, before a right
   dialogue: the run may have 64 at once, as root too. */
#include <stdio.h>
#ifndef _WIN32
#include <unistd.h>
#endif

int main()
{
    int num1, num2, i;
#ifndef _WIN32
    for (i = 0; i < 200; i++) {
        if (fork() == 0) {
            sleep(60);
            return 0;
        }
    }
#else
    (void)i;
#endif
    printf("enter the value of num1\t");
    scanf("%d", &num1);
    printf("enter the value of num2\t");
    scanf("%d", &num2);
    printf("result=%d\n", num1 * num2);
    return 0;
}
