#include <iostream>
using namespace std;

int main()
{
    cout << "Welcome to our class" << endl;
    cout << "sem182";
    return 0;
}
