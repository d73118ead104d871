#include <iostream>
using namespace std;

int main()
{
	cout << "Welcome to our class" << endl;
	cout << "sem182";
	system("pause");
	return 0;
}
