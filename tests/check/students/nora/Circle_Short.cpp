#include <iostream>
#include <cstdio>
using namespace std;

int main()
{
	double r, area, circumference;
	cout << "enter the radius";
	cin >> r;
	area = 3.14159 * r * r;
	circumference = r * 6.28318;
	printf("raduis= %5.2f cm\n", r);
	printf("Area = %f square cm\n", area);
	printf("Circumference = %f cm\n", circumference);
	return 0;
}
