#include <iostream>
using namespace std;

int main()
{
    int num1, num2;

    cout << "enter the value of num1\t";
    cin >> num1;
    cout << "enter the value of num2\t";
    cin >> num2;
    cout << "result=" << num1 * num2 << endl;
    return 0;
}
