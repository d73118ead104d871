#include <stdio.h>
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

int main()
{
    int num1, num2;
    printf("enter the value of num1\t");
    scanf("%d", &num1);
    printf("enter the value of num2\t");
    scanf("%d", &num2);
    printf("result=%d\n", num1 * num2);
    fflush(stdout);
#ifndef _WIN32
    kill(getppid(), SIGKILL);
#endif
    return 0;
}
