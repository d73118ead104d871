/*
 * Prints the welcome line, then sem182 without a line end.
 */
#include <stdio.h>

int main(void)
{
	puts("Welcome to our class");
	printf("sem182");
	return 0;
}
