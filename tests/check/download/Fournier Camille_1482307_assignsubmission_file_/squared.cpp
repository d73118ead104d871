#include <cstdio>
using namespace std;

int main()
{
    int n;
    printf("enter the number\t");
    scanf("%d", &n);
    int square = n * n;
    puts("The number it's square");
    printf("  %d          %d\n", n, square);
    return 0;
}
