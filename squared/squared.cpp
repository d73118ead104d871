#include <cstdio>

// Asks for a whole number and prints it beside its square under a header.
// The square wraps around in 32 bits, as the hardware's multiplication does.
int main()
{
    int number = 0;

    std::printf("enter the number\t");
    std::fflush(stdout);
    std::scanf("%d", &number);

    const int square = static_cast<int>(static_cast<unsigned>(number) * static_cast<unsigned>(number));
    std::puts("The number it's square");
    std::printf("  %d          %d\n", number, square);

    // A read that failed is reported first. Some runtimes' scanf leaves errno
    // as it found it (MinGW's does): one more read fails the same way and
    // sets errno to why.
    int status = 0;
    if (std::ferror(stdin)) {
        std::getc(stdin);
        std::perror("squared: read error");
        status = 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("squared: write error");
        status = 1;
    }
    return status;
}
