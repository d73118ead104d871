// Overflows a signed integer at run time, which the undefined-behaviour
// sanitizer must report: built with the programs' flags, it shows that
// they hold the sanitizers.
#include <climits>
#include <cstdio>

int main(int argc, char**)
{
    volatile int largest = INT_MAX; // read at run time, unknown to the compiler
    const int past = largest + argc;
    std::printf("%d\n", past);
    return 0;
}
