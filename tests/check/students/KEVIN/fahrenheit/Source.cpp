#include <iostream>
using namespace std;

int main()
{
	double c, f;
	cout << "enter the celsius degree";
	cin >> c;
	f = 1.8 * c + 32;
	cout << "Fahrenheit: " << f << "   Celsius: " << c << endl;
	system("pause");
	return 0;
}
