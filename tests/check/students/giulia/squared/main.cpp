#include <iostream>

using namespace std;

int main()
{
    int n;
    cout << "enter the number\t";
    cin >> n;
    cout << "The number it's square\n";
    cout << "  " << n << "          " << n * n << "\n";
    return 0;
}
