// Holds a console for the harness, so that the test process keeps its own:
// started with a console of its own, a number of seconds (the program's
// processor time, 0 for no bound) and the rest of its command line naming
// a program, it starts that program on the console, then serves the
// harness's requests, one line each, on its standard input:
//   K <n>   then n bytes: type them as key presses ("\n" is Enter)
//   S       send the screen
//   E       type Ctrl+Z and Enter (twice after a partial line, whose
//           first only hands the line to the program), wait for the
//           program to end, send the screen, and end with the program's
//           exit status
//   W       the same without typing anything
// Each answer on standard output is "<n>\n" and n bytes. A screen is
// "<width> <cursor column> <cursor row> <rows> <processor ms> <ended by
// it>\n", then the characters of each row up to the cursor's; <rows> is
// how many the console holds, far more than a screen, so that nothing a
// program under test writes scrolls out of reach (a cursor on the last row
// tells that it may have). <processor ms> is the processor time that the
// program's first thread has used, which the host holds to its bound where
// the system does not (Wine); <ended by it> is 1 once that has ended it.
// While it waits for the program's end, a program that has filled the
// console is ended too: the cursor on the last row tells the harness.
// The program's standard error is this one's.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// How many rows the console holds: 800,000 characters of 80-character rows,
// far more than a screen, few enough to read back quickly.
constexpr SHORT console_rows = 9999;

[[noreturn]] void fail(const char* what)
{
    const DWORD error = GetLastError();
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                   nullptr);
    std::fprintf(stderr, "console host: %s: %s (Windows error %lu)\n", what, text, error);
    std::fflush(stderr);
    ExitProcess(125);
}

void check(BOOL ok, const char* what)
{
    if (!ok) {
        fail(what);
    }
}

// The key that types `c` on a keyboard with a US layout.
WORD virtual_key(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
        return static_cast<WORD>(c);
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<WORD>(c - 'a' + 'A');
    }
    switch (c) {
    case '\r':
        return VK_RETURN;
    case ' ':
        return VK_SPACE;
    case '\t':
        return VK_TAB;
    case '-':
        return VK_OEM_MINUS;
    case '.':
        return VK_OEM_PERIOD;
    case '\x1a':
        return 'Z';
    default:
        return 0;
    }
}

// Types `text` on the console as key presses, "\n" as the Enter key and
// "\x1a" as Ctrl+Z.
void press_keys(HANDLE console, const std::string& text)
{
    std::vector<INPUT_RECORD> keys;
    for (const char typed : text) {
        const char c = typed == '\n' ? '\r' : typed;
        for (const BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD key{};
            key.EventType = KEY_EVENT;
            key.Event.KeyEvent.bKeyDown = down;
            key.Event.KeyEvent.wRepeatCount = 1;
            key.Event.KeyEvent.wVirtualKeyCode = virtual_key(c);
            key.Event.KeyEvent.uChar.AsciiChar = c;
            key.Event.KeyEvent.dwControlKeyState = c == '\x1a' ? LEFT_CTRL_PRESSED : 0;
            keys.push_back(key);
        }
    }
    for (std::size_t at = 0; at < keys.size();) {
        DWORD written = 0;
        check(WriteConsoleInputA(console, keys.data() + at, static_cast<DWORD>(keys.size() - at), &written),
              "WriteConsoleInput");
        at += written;
    }
}

// The processor time that a thread has used, in milliseconds.
long long processor_ms(HANDLE thread)
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
        return 0;
    }
    const auto number = [](FILETIME time) {
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    return (number(kernel) + number(user)) / 10000;
}

// The program, and its processor time's bound, which ends it once it is used.
struct Program {
    PROCESS_INFORMATION started{};
    long long processor_limit_ms = 0;
    bool used_up = false;

    long long used_ms()
    {
        const long long used = processor_ms(started.hThread);
        if (processor_limit_ms > 0 && used >= processor_limit_ms && !used_up) {
            used_up = true;
            TerminateProcess(started.hProcess, 128 + 24); // as SIGXCPU ends a POSIX program
        }
        return used;
    }
};

std::string screen(HANDLE console, Program& program)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    check(GetConsoleScreenBufferInfo(console, &info), "GetConsoleScreenBufferInfo");
    const auto width = static_cast<DWORD>(info.dwSize.X);
    std::string cells(width * static_cast<DWORD>(info.dwCursorPosition.Y + 1), ' ');
    DWORD got = 0;
    check(ReadConsoleOutputCharacterA(console, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, 0}, &got),
          "ReadConsoleOutputCharacter");
    const long long used = program.used_ms();
    return std::to_string(width) + " " + std::to_string(info.dwCursorPosition.X) + " " +
           std::to_string(info.dwCursorPosition.Y) + " " + std::to_string(info.dwSize.Y) + " " + std::to_string(used) +
           " " + (program.used_up ? "1" : "0") + "\n" + cells;
}

void send(HANDLE replies, const std::string& payload)
{
    const std::string message = std::to_string(payload.size()) + "\n" + payload;
    DWORD put = 0;
    check(WriteFile(replies, message.data(), static_cast<DWORD>(message.size()), &put, nullptr) &&
              put == message.size(),
          "WriteFile");
}

// Reads one byte of a request; false once the harness has gone.
bool read_byte(HANDLE requests, char& c)
{
    DWORD got = 0;
    return ReadFile(requests, &c, 1, &got, nullptr) && got == 1;
}

// The command line after this program's own name, which the harness
// quotes, and its first word: the number of seconds.
std::wstring rest_of_command_line(long long& seconds)
{
    const std::wstring line = GetCommandLineW();
    std::size_t at = line[0] == L'"' ? line.find(L'"', 1) + 1 : line.find(L' ');
    at = line.find_first_not_of(L' ', at);
    // The seconds, quoted as every word is.
    seconds = 0;
    at = at == std::wstring::npos ? at : line.find_first_of(L"0123456789", at);
    for (; at != std::wstring::npos && at < line.size() && line[at] >= L'0' && line[at] <= L'9'; ++at) {
        seconds = seconds * 10 + (line[at] - L'0');
    }
    if (at < line.size() && line[at] == L'"') {
        ++at;
    }
    at = at >= line.size() ? std::wstring::npos : line.find_first_not_of(L' ', at);
    return at == std::wstring::npos ? std::wstring() : line.substr(at);
}

} // namespace

int main()
{
    const HANDLE requests = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE replies = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    // The program gets the console and standard error, and nothing else.
    check(SetHandleInformation(requests, HANDLE_FLAG_INHERIT, 0) && SetHandleInformation(replies, HANDLE_FLAG_INHERIT, 0) &&
              SetHandleInformation(errors, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT),
          "SetHandleInformation");
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherited, OPEN_EXISTING, 0, nullptr);
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr);
    check(keyboard != INVALID_HANDLE_VALUE && console != INVALID_HANDLE_VALUE, "no console");
    // Whole lines, as a user types them, without the echo: what the screen
    // shows is what the program wrote.
    check(SetConsoleMode(keyboard, ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT), "SetConsoleMode");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    check(GetConsoleScreenBufferInfo(console, &info) &&
              SetConsoleScreenBufferSize(console, COORD{info.dwSize.X, console_rows}),
          "SetConsoleScreenBufferSize");

    Program program;
    long long seconds = 0;
    std::wstring command = rest_of_command_line(seconds);
    program.processor_limit_ms = seconds * 1000;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = keyboard;
    startup.hStdOutput = console;
    startup.hStdError = errors;
    check(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                         &program.started),
          "CreateProcess");
    send(replies, screen(console, program));

    bool at_line_start = true; // of what has been typed
    for (char request = 0; read_byte(requests, request);) {
        std::string line(1, request);
        for (char c = 0; line.back() != '\n' && read_byte(requests, c);) {
            line += c;
        }
        if (request == 'K') {
            std::string text(std::stoul(line.substr(1)), '\0');
            for (char& c : text) {
                if (!read_byte(requests, c)) {
                    break;
                }
            }
            press_keys(keyboard, text);
            if (!text.empty()) {
                at_line_start = text.back() == '\n';
            }
        } else if (request == 'S') {
            send(replies, screen(console, program));
        } else if (request == 'E' || request == 'W') {
            if (request == 'E') {
                press_keys(keyboard, at_line_start ? "\x1a\n" : "\x1a\n\x1a\n");
            }
            // No longer than the harness's deadline, at which it ends this
            // host's job, the program with it; or its processor time.
            DWORD waited = WAIT_TIMEOUT;
            while ((waited = WaitForSingleObject(program.started.hProcess, 20)) == WAIT_TIMEOUT) {
                program.used_ms();
                CONSOLE_SCREEN_BUFFER_INFO filled{};
                if (GetConsoleScreenBufferInfo(console, &filled) && filled.dwCursorPosition.Y + 1 >= filled.dwSize.Y) {
                    TerminateProcess(program.started.hProcess, 1);
                }
            }
            DWORD status = 0;
            check(waited == WAIT_OBJECT_0 && GetExitCodeProcess(program.started.hProcess, &status),
                  "waiting for the program");
            send(replies, screen(console, program));
            return static_cast<int>(status);
        }
    }
    // The harness has gone: so does the program.
    TerminateProcess(program.started.hProcess, 1);
    return 1;
}
