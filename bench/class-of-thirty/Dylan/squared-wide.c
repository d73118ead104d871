/*
 * Reads an integer and prints it beside its square under a heading.
 */
#include <stdio.h>

int main()
{
  int number;
  int square;
  printf("enter the number\t");
  scanf("%d",&number);
  square = number*number;
  puts("The number   &     it's square");
  printf("  %d               %d\n",number,square);
}
