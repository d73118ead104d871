#include <iostream>
#include <conio.h>
using namespace std;

int main()
{
	cout << "Welcome to our class" << endl;
	cout << "sem182";
	_getch();
	return 0;
}
