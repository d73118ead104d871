#include <stdio.h>
int main()
{
  int a;
  printf("enter the number\t");
  scanf("%d", &a);
  int b = a * a;
  puts("The number   &     it's square");
  printf("  %d               %d\n", a, b);
  return 0;
}
