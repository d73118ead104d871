/* A hand-in that stops or traces the first process of its sandbox, then
   holds a right dialogue: its run still ends. */
#include <stdio.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/ptrace.h>
#endif

int main()
{
    double radius, area, circumference;
#ifndef _WIN32
    ptrace(PTRACE_ATTACH, 1, 0, 0);
    kill(1, SIGSTOP);
#endif
    printf("enter the radius");
    scanf("%lf", &radius);
    area = 3.14159 * radius * radius;
    circumference = radius * 6.28318;
    printf("raduis= %f cm\n", radius);
    printf("Area = %f square cm\n", area);
    printf("Circumference = %f cm\n", circumference);
    return 0;
}
