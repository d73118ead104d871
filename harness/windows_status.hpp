// A Windows program's exit code as the harness tells a status: a crash's
// exception code as the status of the POSIX signal that it is (see
// Outcome::status), any other code as it is. Shared by the Win32 backend
// and the console host, which tells it where the harness runs outside
// Wine and sees only the host's own status.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace harness::windows {

inline int status_of(DWORD code)
{
    switch (code) {
    case 3: // what MinGW's and the UCRT's abort() end a program with
        return 128 + 6; // SIGABRT
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
        return 128 + 11; // SIGSEGV
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return 128 + 4; // SIGILL
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        return 128 + 8; // SIGFPE
    case 0xC0000409: // STATUS_STACK_BUFFER_OVERRUN, which abort() raises too
        return 128 + 6; // SIGABRT
    default:
        return static_cast<int>(code);
    }
}

} // namespace harness::windows
