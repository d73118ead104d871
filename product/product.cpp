#include <cstdio>

// Asks for two whole numbers and prints their product. The product wraps
// around in 32 bits, as the hardware's multiplication does.
int main()
{
    int num1 = 0;
    int num2 = 0;

    std::printf("enter the value of num1\t");
    std::fflush(stdout);
    std::scanf("%d", &num1);
    std::printf("enter the value of num2\t");
    std::fflush(stdout);
    std::scanf("%d", &num2);

    const int result = static_cast<int>(static_cast<unsigned>(num1) * static_cast<unsigned>(num2));
    std::printf("result=%d\n", result);

    // A read that failed is reported first. Some runtimes' scanf leaves errno
    // as it found it (MinGW's does): one more read fails the same way and
    // sets errno to why.
    int status = 0;
    if (std::ferror(stdin)) {
        std::getc(stdin);
        std::perror("product: read error");
        status = 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("product: write error");
        status = 1;
    }
    return status;
}
