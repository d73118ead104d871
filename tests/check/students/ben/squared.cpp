#include <iostream>
using namespace std;

int main()
{
    int n;
    cout << "enter the number\t";
    cin >> n;
    cout << "The number it's square" << endl;
    cout << "  " << n << "          " << n * n << endl;
    return 0;
}
