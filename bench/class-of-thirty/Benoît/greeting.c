#include <stdio.h>

int main()
{
	puts("Welcome to our class");  // bonjour
	printf("sem182");  // notre classe
	return 0;
}
