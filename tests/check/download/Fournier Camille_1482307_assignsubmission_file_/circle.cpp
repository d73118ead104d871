#include <cstdio>
using namespace std;

const double PI = 3.14159;

int main()
{
    double r;
    printf("enter the radius");
    scanf("%lf", &r);
    double area = PI * r * r;
    double circumference = 2 * PI * r;
    printf("raduis= %f cm\n", r);
    printf("Area = %f square cm\n", area);
    printf("Circumference = %f cm\n", circumference);
    return 0;
}
