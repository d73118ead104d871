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
//   H <still ms> <again ms>
//           the same, its input held open, without typing anything: but
//           once all that was typed has been read and the program's
//           processor time and screen have stayed still for <still ms>,
//           it waits for more input than it was given, and its input is
//           ended as E ends it (once); if it reads that end and then
//           stays still for <again ms>, it waits once more, and is ended
//           with status 137
// Each answer on standard output is "<n>\n" and n bytes; E and H
// answer with each new screen while they wait, then the last. A screen is
// "<width> <cursor column> <cursor row> <rows> <processor ms> <ended by
// it> <last> <input ended>\n", then the characters of each row up to the cursor's, each
// the byte that the program wrote for it (see written_byte); <rows> is
// how many the console holds, far more than a screen, so that nothing a
// program under test writes scrolls out of reach (a cursor on the last row
// tells that it may have). <processor ms> is the processor time that the
// program's first thread has used, which the host holds to its bound where
// the system does not (Wine); <ended by it> is 1 once that has ended it;
// <last> is 1 on the screen sent once the program has ended; <input ended>
// is 0 until H ends the input, 1 from the screen sent right then (what the
// program had written before it waited), and 2 once the program has read
// any of that end: a program that was only still (Sleep) never reads it.
// While it waits for the program's end, a program that has filled the
// console is ended too: the cursor on the last row tells the harness.
// The program's standard error is this one's.
//
// With "--pipes" after the seconds (and "--input-closed", "--output-closed"
// for a program without that stream), it holds no console: it starts the
// program on its own standard input, output and error, waits for its end,
// holding it to its processor time as above, and ends with its status as
// the harness tells one (a crash as the signal it is, see
// windows_status.hpp). That is how a harness outside Wine runs a Windows
// program on pipes: Wine itself would tell a crash as the exception code's
// last byte, and print its own words about it on standard error.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <tlhelp32.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "windows_status.hpp"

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

// The program, and its processor time's bound, which ends it once it is
// used: the time of all its threads, each looked for as it runs (Wine
// holds no job to a processor time, and tells no process's, only each
// thread's). Past the bound it ends as SIGXCPU ends a POSIX program.
struct Program {
    PROCESS_INFORMATION started{};
    long long processor_limit_ms = 0;
    bool used_up = false;
    std::map<DWORD, HANDLE> threads; // its threads seen so far, by id

    long long used_ms()
    {
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot != INVALID_HANDLE_VALUE) {
            THREADENTRY32 entry{};
            entry.dwSize = sizeof entry;
            for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
                if (entry.th32OwnerProcessID == started.dwProcessId && !threads.contains(entry.th32ThreadID)) {
                    if (const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID)) {
                        threads.emplace(entry.th32ThreadID, thread);
                    }
                }
            }
            CloseHandle(snapshot);
        }
        long long used = processor_ms(started.hThread);
        for (const auto& [id, thread] : threads) {
            if (id != started.dwThreadId) {
                used += processor_ms(thread);
            }
        }
        if (processor_limit_ms > 0 && used >= processor_limit_ms && !used_up) {
            used_up = true;
            TerminateProcess(started.hProcess, 128 + 24);
        }
        return used;
    }

    // Its status, from its exit code, once it has ended. Where the host
    // of Wine holds each process to a processor time a little above the
    // bound (a signal, past which Wine tells an exit code of 0), its
    // threads' time tells that the bound ended it.
    int status(DWORD code)
    {
        if (used_ms() >= processor_limit_ms && processor_limit_ms > 0) {
            used_up = true;
            return 128 + 24;
        }
        return harness::windows::status_of(code);
    }
};

// The byte that the program wrote for a character that its console shows.
// Its C runtime hands a console each byte as the character of the same
// number, as its C locale reads bytes (Wine's); what reaches the console
// raw, the console shows in its own code page. Read back in that code page
// alone, a byte of the first kind would come back as another, or as "?"
// (0xE9, "é", as 0x82 in code page 437; 0x80 as "?"). A character of
// neither kind is "?".
char written_byte(wchar_t shown, UINT code_page)
{
    if (shown < 0x100) {
        return static_cast<char>(shown);
    }
    char byte = '?';
    BOOL lost = FALSE;
    if (code_page == CP_UTF8 ||
        WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, &shown, 1, &byte, 1, nullptr, &lost) != 1 || lost) {
        return '?';
    }
    return byte;
}

// The screen, as the harness reads it (see the top); `last` once the
// program has ended.
// `used_now`: the program's processor time, where the caller has just read it.
std::string screen(HANDLE console, Program& program, bool last = false, int input_ended = 0,
                   std::optional<long long> used_now = std::nullopt)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    check(GetConsoleScreenBufferInfo(console, &info), "GetConsoleScreenBufferInfo");
    const auto width = static_cast<DWORD>(info.dwSize.X);
    std::wstring shown(width * static_cast<DWORD>(info.dwCursorPosition.Y + 1), L' ');
    DWORD got = 0;
    check(ReadConsoleOutputCharacterW(console, shown.data(), static_cast<DWORD>(shown.size()), COORD{0, 0}, &got),
          "ReadConsoleOutputCharacter");
    const UINT code_page = GetConsoleOutputCP();
    std::string cells(shown.size(), ' ');
    for (std::size_t i = 0; i < shown.size(); ++i) {
        cells[i] = written_byte(shown[i], code_page);
    }
    const long long used = used_now ? *used_now : program.used_ms();
    return std::to_string(width) + " " + std::to_string(info.dwCursorPosition.X) + " " +
           std::to_string(info.dwCursorPosition.Y) + " " + std::to_string(info.dwSize.Y) + " " + std::to_string(used) +
           " " + (program.used_up ? "1" : "0") + " " + (last ? "1" : "0") + " " + std::to_string(input_ended) + "\n" +
           cells;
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
// quotes: its first word, the number of seconds; then the words of how
// (see the top), each quoted or not; the rest is the program's command.
struct Command {
    long long seconds = 0;
    bool on_pipes = false;         // "--pipes"
    bool error_on_3 = false;       // "--error-on-3"
    bool input_closed = false;     // "--input-closed": with "--pipes", the program has no standard input
    bool output_closed = false;    // "--output-closed": nor standard output
    std::wstring program;
};

Command command_line()
{
    const std::wstring line = GetCommandLineW();
    Command command;
    std::size_t at = line[0] == L'"' ? line.find(L'"', 1) + 1 : line.find(L' ');
    at = line.find_first_not_of(L' ', at);
    // The seconds, quoted as every word is.
    at = at == std::wstring::npos ? at : line.find_first_of(L"0123456789", at);
    for (; at != std::wstring::npos && at < line.size() && line[at] >= L'0' && line[at] <= L'9'; ++at) {
        command.seconds = command.seconds * 10 + (line[at] - L'0');
    }
    if (at < line.size() && line[at] == L'"') {
        ++at;
    }
    at = at >= line.size() ? std::wstring::npos : line.find_first_not_of(L' ', at);
    for (bool found = true; found && at != std::wstring::npos;) {
        found = false;
        for (const auto& [word, flag] : {std::pair{std::wstring_view(L"--pipes"), &command.on_pipes},
                                         std::pair{std::wstring_view(L"--error-on-3"), &command.error_on_3},
                                         std::pair{std::wstring_view(L"--input-closed"), &command.input_closed},
                                         std::pair{std::wstring_view(L"--output-closed"), &command.output_closed}}) {
            for (const std::wstring& written : {L"\"" + std::wstring(word) + L"\"", std::wstring(word)}) {
                if (!found && line.compare(at, written.size(), written) == 0 &&
                    (at + written.size() == line.size() || line[at + written.size()] == L' ')) {
                    *flag = true;
                    found = true;
                    at = line.find_first_not_of(L' ', at + written.size());
                }
            }
            if (found || at == std::wstring::npos) {
                break;
            }
        }
    }
    if (at != std::wstring::npos) {
        command.program = line.substr(at);
    }
    return command;
}

// The program's standard error: this host's own, or under Wine with
// "--error-on-3" the host's descriptor 3, so that Wine's own words about
// the program (a crash's) go to this host's standard error instead, where
// a process that Wine starts writes them.
HANDLE program_error(const Command& command)
{
    if (!command.error_on_3) {
        return GetStdHandle(STD_ERROR_HANDLE);
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE error = CreateFileW(L"\\\\?\\unix\\proc\\self\\fd\\3", GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    check(error != INVALID_HANDLE_VALUE, "descriptor 3");
    return error;
}

// Waits for the program's end, holding it to its processor time, and
// returns its status as the harness tells one.
int wait_for_end(Program& program)
{
    DWORD waited = WAIT_TIMEOUT;
    while ((waited = WaitForSingleObject(program.started.hProcess, 20)) == WAIT_TIMEOUT) {
        program.used_ms();
    }
    DWORD code = 0;
    check(waited == WAIT_OBJECT_0 && GetExitCodeProcess(program.started.hProcess, &code), "waiting for the program");
    return program.status(code);
}

// How a process starts on `streams` (standard input, output and error;
// null for none), each made inheritable.
STARTUPINFOW on_streams(const std::array<HANDLE, 3>& streams)
{
    for (const HANDLE stream : streams) {
        if (stream != nullptr && stream != INVALID_HANDLE_VALUE) {
            check(SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT), "SetHandleInformation");
        }
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = streams[0];
    startup.hStdOutput = streams[1];
    startup.hStdError = streams[2];
    return startup;
}

// The program on this host's own streams, in a job that ends all it
// started once it ends (or this host does).
int run_on_pipes(Program& program, const HANDLE error, const Command& command)
{
    // A stream closed is none at all, as the harness on Windows starts a
    // program without it; this host's own descriptor of that number, if
    // Wine gave it one, is none of the program's.
    STARTUPINFOW startup = on_streams({command.input_closed ? nullptr : GetStdHandle(STD_INPUT_HANDLE),
                                       command.output_closed ? nullptr : GetStdHandle(STD_OUTPUT_HANDLE), error});
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    check(job != nullptr && SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits),
          "job object");
    std::wstring line = command.program;
    check(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                         &startup, &program.started),
          "CreateProcess");
    check(AssignProcessToJobObject(job, program.started.hProcess) && ResumeThread(program.started.hThread) != static_cast<DWORD>(-1),
          "job object");
    const int status = wait_for_end(program);
    TerminateJobObject(job, 128 + 9);
    return status;
}

// This host started again as the harness on Windows starts it, with a
// console of its own and no window, on the same streams (the program's
// standard error as its own), for the same program; its status is the
// other's.
int again_on_a_console(const Command& command, std::array<HANDLE, 3> streams)
{
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring line = L"\"" + self + L"\" " + std::to_wstring(command.seconds) + L" " + command.program;
    STARTUPINFOW startup = on_streams(streams);
    PROCESS_INFORMATION started{};
    check(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                         &started),
          "CreateProcess");
    DWORD code = 1;
    check(WaitForSingleObject(started.hProcess, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(started.hProcess, &code),
          "waiting for the console host");
    return static_cast<int>(code);
}

// A program whose input is held open (H): whether it waits for more input
// than it was given, seen as all that was typed read, and its processor
// time and screen still for a while; and whether it read the end of input
// that it was typed then.
struct HeldOpen {
    enum Seen { nothing, end_input };
    long long still_ms = 400;
    long long again_ms = 5000;
    int input_ended = 0; // as the screen tells it (see the top)
    DWORD end_records = 0; // the records of the end of input, as typed
    long long used = -1;
    std::string cells;
    ULONGLONG since = 0;

    // Looks at the program once more (`used` < 0: once it has ended).
    Seen look(HANDLE keyboard, long long used_now, const std::string& cells_now)
    {
        DWORD unread = 0;
        if (!GetNumberOfConsoleInputEvents(keyboard, &unread)) {
            unread = 0;
        }
        if (input_ended == 1 && unread < end_records) {
            input_ended = 2;
        }
        if (used_now < 0) {
            return nothing;
        }
        const ULONGLONG now = GetTickCount64();
        if (used_now != used || cells_now != cells || (input_ended == 0 && unread != 0)) {
            used = used_now;
            cells = cells_now;
            since = now;
            return nothing;
        }
        return input_ended == 0 && still_for(still_ms) ? end_input : nothing;
    }

    bool still_for(long long ms) const { return GetTickCount64() - since >= static_cast<ULONGLONG>(ms); }

    // Once `typed` ends the input, nothing typed before unread: each key
    // is two records, its press and its release.
    void ended(const std::string& typed)
    {
        input_ended = 1;
        end_records = static_cast<DWORD>(2 * typed.size());
        since = GetTickCount64();
    }
};

} // namespace

int main()
{
    // A crash ends the program at once, without an error dialog or Wine's
    // debugger.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    Program program;
    Command command = command_line();
    program.processor_limit_ms = command.seconds * 1000;
    const HANDLE errors = program_error(command);
    if (command.on_pipes) {
        return run_on_pipes(program, errors, command);
    }

    const HANDLE requests = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE replies = GetStdHandle(STD_OUTPUT_HANDLE);
    // The program gets the console and standard error, and nothing else.
    check(SetHandleInformation(requests, HANDLE_FLAG_INHERIT, 0) && SetHandleInformation(replies, HANDLE_FLAG_INHERIT, 0) &&
              SetHandleInformation(errors, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT),
          "SetHandleInformation");
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherited, OPEN_EXISTING, 0, nullptr);
    if (keyboard == INVALID_HANDLE_VALUE) {
        // Under Wine, started from Linux on pipes, it has no console (on
        // Windows the harness starts it with one): again, with a console of
        // its own and no window, as the harness on Windows starts it.
        return again_on_a_console(command, {requests, replies, errors});
    }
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

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = keyboard;
    startup.hStdOutput = console;
    startup.hStdError = errors;
    check(CreateProcessW(nullptr, command.program.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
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
        } else if (request == 'E' || request == 'H') {
            const std::string end_of_input = at_line_start ? "\x1a\n" : "\x1a\n\x1a\n";
            if (request == 'E') {
                press_keys(keyboard, end_of_input);
            }
            HeldOpen held;
            if (request == 'H') {
                std::sscanf(line.c_str() + 1, "%lld %lld", &held.still_ms, &held.again_ms);
            }
            // No longer than the harness's deadline, at which it ends this
            // host's job, the program with it; or its processor time.
            // Meanwhile each new screen is sent as it shows, so that what
            // the program wrote is there for the harness even if the
            // deadline ends it.
            std::string last_cells;
            DWORD waited = WAIT_TIMEOUT;
            while ((waited = WaitForSingleObject(program.started.hProcess, 20)) == WAIT_TIMEOUT) {
                const long long used = program.used_ms();
                const std::string now = screen(console, program, false, held.input_ended, used);
                const std::string cells = now.substr(now.find('\n'));
                if (cells != last_cells) {
                    send(replies, now);
                    last_cells = cells;
                }
                CONSOLE_SCREEN_BUFFER_INFO filled{};
                if (GetConsoleScreenBufferInfo(console, &filled) && filled.dwCursorPosition.Y + 1 >= filled.dwSize.Y) {
                    TerminateProcess(program.started.hProcess, 1);
                }
                if (request == 'H' && held.look(keyboard, used, cells) == HeldOpen::end_input) {
                    // The screen as it stood while the program waited, read
                    // before its input ends: what it writes once that end
                    // comes must not be in it.
                    held.ended(end_of_input);
                    const std::string waited_on = screen(console, program, false, held.input_ended, used);
                    press_keys(keyboard, end_of_input);
                    send(replies, waited_on);
                } else if (request == 'H' && held.input_ended == 2 && held.still_for(held.again_ms)) {
                    TerminateProcess(program.started.hProcess, 128 + 9);
                }
            }
            DWORD code = 0;
            check(waited == WAIT_OBJECT_0 && GetExitCodeProcess(program.started.hProcess, &code),
                  "waiting for the program");
            held.look(keyboard, -1, "");
            send(replies, screen(console, program, true, held.input_ended));
            return program.status(code);
        }
    }
    // The harness has gone: so does the program.
    TerminateProcess(program.started.hProcess, 1);
    return 1;
}
