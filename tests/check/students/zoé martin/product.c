/* Zoé Martin - TP1 exercice 1 : produit */
#include <stdio.h>

int main(void) {
    int num1, num2;
    printf("enter the value of num1\t");
    scanf("%d", &num1);
    printf("enter the value of num2\t");
    scanf("%d", &num2);
    printf("result=%d\n", num1 * num2);
    return 0;
}
