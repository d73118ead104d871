#include <iostream>
using namespace std;

int main()
{
    double r, area, circumference;
    cout << "enter the radius";
    cin >> r;
    area = 3.14159 * r * r;
    circumference = r * 6.28318;
    cout << "raduis= " << r << " cm" << endl;
    cout << "Area = " << area << " square cm" << endl;
    cout << "Circumference = " << circumference << " cm" << endl;
    return 0;
}
