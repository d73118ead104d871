#include <iostream>

using namespace std;

int main()
{
    cout << "Welcome to our class" << endl << "sem182";
    return 0;
}
