#include <stdio.h>

int main()
{
	int nombre, carre;
	
	printf("enter the number\t");
	scanf("%d", &nombre);
	
	carre = nombre * nombre; // le carre
	
	puts("The number   &     it's square");
	printf("  %d               %d\n", nombre, carre);
	
	return 0;
}
