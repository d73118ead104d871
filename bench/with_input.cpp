// with_input FILE PROGRAM: becomes PROGRAM with FILE as its standard input,
// so that a program's whole run with its input can be timed without a shell.
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: with_input FILE PROGRAM\n", stderr);
        return 2;
    }
    const int input = open(argv[1], O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0) {
        std::perror(argv[1]);
        return 1;
    }
    close(input);
    execv(argv[2], argv + 2);
    std::perror(argv[2]);
    return 127;
}
