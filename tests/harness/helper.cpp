// A program for tests of the harness itself, which behaves in ways that the
// programs under test never should:
//   helper args WORD...   writes each word on a line of its own, in brackets
//   helper crash          crashes, as by an access violation
//   helper flood BYTES    writes BYTES to standard output and as many to
//                         standard error before it reads its whole input,
//                         then says how many bytes it read
//   helper echo           copies its input to its output without line ends
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) {
            std::printf("[%s]\n", argv[i]);
        }
    } else if (mode == "crash") {
#ifdef _WIN32
        RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
        std::raise(SIGSEGV);
#endif
    } else if (mode == "flood" && argc == 3) {
        const std::string bytes(std::strtoul(argv[2], nullptr, 10), 'x');
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::size_t read = 0;
        while (std::getchar() != EOF) {
            ++read;
        }
        std::printf("read %zu\n", read);
    } else if (mode == "echo") {
        for (int c = std::getchar(); c != EOF; c = std::getchar()) {
            if (c != '\n') {
                std::putchar(c);
                std::fflush(stdout);
            }
        }
    } else {
        std::fprintf(stderr, "usage: helper args WORD... | crash | flood BYTES | echo\n");
        return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
