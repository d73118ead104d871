#include <cstdio>

// Greets the class and prints its label, with no line end after the label.
int main()
{
    std::puts("Welcome to our class");
    std::printf("sem182");

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("greeting: write error");
        return 1;
    }
    return 0;
}
