#include <iostream>

int main()
{
    int num1, num2;
    std::cout << "enter the value of num1\t" << std::flush;
    std::cin >> num1;
    std::cout << "enter the value of num2\t" << std::flush;
    std::cin >> num2;
    std::cout << "result=" << num1 * num2 << std::endl;
    return 0;
}
