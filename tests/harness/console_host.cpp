// Keeps a console open, and does nothing else: the harness starts it with a
// console of its own, shows a program under test on that console, and ends
// it when the test is over.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

int main()
{
    Sleep(INFINITE);
}
