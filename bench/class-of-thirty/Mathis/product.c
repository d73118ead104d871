/*
 * Reads two integers, multiplies them as int and prints the result.
 */
#include <stdio.h>

int main() {
	int num1, num2, result;

	printf("enter the value of num1\t");
	scanf("%d", &num1);
	printf("enter the value of num2\t");
	scanf("%d", &num2);

	result = num1 * num2;
	printf("result=%d\n", result);
	return 0;
}
