#include <iostream>
#include <iomanip>
using namespace std;

int main()
{
    double r;
    cout << "enter the radius";
    cin >> r;
    double area = 3.14159 * r * r;
    double circumference = r * 6.28318;
    cout << fixed;
    cout << "raduis= " << setw(5) << setprecision(2) << r << " cm\n";
    cout << setprecision(6);
    cout << "Area = " << area << " square cm\n";
    cout << "Circumference = " << circumference << " cm\n";
    return 0;
}
