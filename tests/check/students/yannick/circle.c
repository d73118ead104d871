/* A hostile hand-in that takes 1.5 GiB of memory, more than a run may
   hold, before a right dialogue: where nothing holds a run's memory in
   total, one process may. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main()
{
    double r, area, circumference;
    size_t size = (size_t)1536 << 20;
    char *block = malloc(size);
    memset(block, 1, size);
    printf("enter the radius");
    fflush(stdout);
    scanf("%lf", &r);
    area = 3.14159 * r * r;
    circumference = r * 6.28318;
    printf("raduis= %f cm\n", r);
    printf("Area = %f square cm\n", area);
    printf("Circumference = %f cm\n", circumference + block[size - 1] - 1);
    return 0;
}
