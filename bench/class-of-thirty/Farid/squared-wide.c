/*
 * Reads an integer and prints it with its square, in columns under a heading.
 */
#include <stdio.h>

int main()
{
    int number;
    int square;
    printf("enter the number\t");
    scanf("%d",&number);
    square = number*number;
    // print the result
    puts("The number   &     its square");
    printf("  %d               %d\n",number,square);
    return 0;
}
