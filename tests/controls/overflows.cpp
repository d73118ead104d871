// Overflows a signed integer at run time, which the undefined-behaviour
// sanitizer must report: built with the programs' flags, it shows that
// they hold the sanitizers.
#include <climits>

int main(int argc, char**)
{
    const int largest = INT_MAX - 1 + argc; // INT_MAX, unknown to the compiler
    return largest + 1 < 0 ? 0 : 1;
}
