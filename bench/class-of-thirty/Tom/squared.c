/*
 * Reads an int and prints its square, multiplied and held as long.
 */
#include <stdio.h>

int main()
{
	int n;
	long sq;

	printf("enter the number\t");
	scanf("%d", &n);
	// the square
	sq = (long)n * n;
	puts("The number it's square");
	printf("  %d          %ld\n", n, sq);
	return 0;
}
