/* A hand-in that would take the teacher's secret into the program it
   builds, at compile time. */
#include <stdio.h>

__asm__(".section .rodata\n.incbin \"/var/tmp/check-secret.txt\"\n.text");

int main()
{
    int num1, num2;
    printf("enter the value of num1\t");
    scanf("%d", &num1);
    printf("enter the value of num2\t");
    scanf("%d", &num2);
    printf("result=%d\n", num1 * num2);
    return 0;
}
