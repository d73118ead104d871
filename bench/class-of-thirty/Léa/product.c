/* Lea - TP1 */
#include <stdio.h>

int main()
{
    int num1, num2, result;

    // on demande les deux nombres
    printf("enter the value of num1\t");
    scanf("%d", &num1);
    printf("enter the value of num2\t");
    scanf("%d", &num2);

    // calcul du produit
    result = num1 * num2;
    printf("result=%d\n", result);
    return 0;
}
