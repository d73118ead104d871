// The Win32 backend: programs run as Windows processes, each in a job object
// so that the deadline ends it with all it started, on pipes, files or a
// console of their own.
#include "program_run.hpp"

#include "backend.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace harness {
namespace {

using backend::Clock;
using backend::time_limit;

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": Windows error " + std::to_string(GetLastError()));
}

// A handle that is closed when it goes out of scope.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        reset();
        handle_ = std::exchange(other.handle_, nullptr);
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset()
    {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
            handle_ = nullptr;
        }
    }

private:
    HANDLE handle_ = nullptr;
};

struct Pipe {
    Handle read;
    Handle write;
};

// A pipe that no child inherits, until spawn() hands one end to one child.
Pipe make_pipe()
{
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) {
        fail("CreatePipe");
    }
    return {Handle(read), Handle(write)};
}

// True under Wine, which has devices that Windows lacks, such as /dev/full.
bool on_wine()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A started process and the job that holds it and all it starts.
struct Process {
    Handle process;
    Handle job;
};

// Starts the command with the given handles as its standard input, output
// and error (nullptr: none), and lets it inherit those and no other. A
// process created with CREATE_NO_WINDOW gets a console of its own, without
// a window.
Process spawn(const std::vector<std::string>& words, HANDLE in, HANDLE out, HANDLE err, DWORD flags = 0)
{
    std::string command;
    for (const std::string& word : words) {
        command += (command.empty() ? "\"" : " \"") + word + "\"";
    }

    std::vector<HANDLE> inherited;
    for (const HANDLE handle : {in, out, err}) {
        if (handle != nullptr && std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) {
            inherited.push_back(handle);
        }
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        fail("InitializeProcThreadAttributeList");
    }
    if (!inherited.empty() &&
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                   inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
        fail("UpdateProcThreadAttribute");
    }
    for (const HANDLE handle : inherited) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }

    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessA(nullptr, command.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE,
                                   flags | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                   &startup.StartupInfo, &started);
    const DWORD error = GetLastError();
    for (const HANDLE handle : inherited) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
    DeleteProcThreadAttributeList(attributes);
    if (!ok) {
        SetLastError(error);
        fail(("CreateProcess " + command).c_str());
    }

    Process process{Handle(started.hProcess), Handle(CreateJobObjectA(nullptr, nullptr))};
    const Handle thread(started.hThread);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!process.job ||
        !SetInformationJobObject(process.job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(process.job.get(), process.process.get())) {
        TerminateProcess(process.process.get(), 1);
        fail("job object");
    }
    ResumeThread(thread.get());
    return process;
}

// Reads what is ready on `pipe` into `into`; false once the writer is gone
// and all it wrote has been read.
bool drain(HANDLE pipe, std::string& into)
{
    DWORD ready = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &ready, nullptr)) {
        return false;
    }
    while (ready > 0) {
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, std::min(ready, static_cast<DWORD>(sizeof buffer)), &got, nullptr)) {
            return false;
        }
        into.append(buffer, got);
        ready -= got;
    }
    return true;
}

// Reads both pipes until each is closed, `enough` says stop, or the
// deadline passes. Returns false on the deadline.
template <typename Enough>
bool collect(Handle& out_pipe, std::string& out, Handle& err_pipe, std::string& err, Clock::time_point deadline,
             Enough enough)
{
    while ((out_pipe || err_pipe) && !enough()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        const std::size_t before = out.size() + err.size();
        if (out_pipe && !drain(out_pipe.get(), out)) {
            out_pipe.reset();
        }
        if (err_pipe && !drain(err_pipe.get(), err)) {
            err_pipe.reset();
        }
        if (out.size() + err.size() == before) {
            Sleep(1);
        }
    }
    return true;
}

// Waits for the process to end, ending its whole job at the deadline.
int wait_for(const Process& process, Clock::time_point deadline, bool& timed_out)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const DWORD wait = static_cast<DWORD>(std::max<long long>(0, left.count()));
    if (WaitForSingleObject(process.process.get(), wait) != WAIT_OBJECT_0) {
        timed_out = true;
        TerminateJobObject(process.job.get(), 1);
        WaitForSingleObject(process.process.get(), INFINITE);
    }
    DWORD status = 0;
    GetExitCodeProcess(process.process.get(), &status);
    return static_cast<int>(status);
}

void write_all(HANDLE pipe, std::string_view text)
{
    while (!text.empty()) {
        DWORD put = 0;
        if (!WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &put, nullptr)) {
            return; // the program has stopped reading: what it missed is its own business
        }
        text.remove_prefix(put);
    }
}

// Opens an existing file, device or directory, shared for reading and
// writing, or fails naming it.
Handle open_existing(const char* name, DWORD access, DWORD flags = 0)
{
    Handle handle(
        CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr));
    if (!handle) {
        fail(name);
    }
    return handle;
}

} // namespace

std::string unsupported(const Run& how)
{
    if (how.stdout_as == Output::full && !on_wine()) {
        return "Windows has no device that is always full";
    }
    return "";
}

Outcome run(std::string_view program, const Run& how)
{
    const auto deadline = Clock::now() + time_limit;

    Pipe in;
    Handle directory;
    HANDLE child_in = nullptr;
    if (how.stdin_as == Input::directory) {
        // A directory, which no read can take bytes from.
        directory = open_existing(".", GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS);
        child_in = directory.get();
    } else if (how.stdin_as != Input::closed) {
        in = make_pipe();
        child_in = in.read.get();
    }

    Pipe out;
    Handle device;
    HANDLE child_out = nullptr;
    if (how.stdout_as == Output::full) {
        device = open_existing("Z:\\dev\\full", GENERIC_WRITE); // Wine's name for /dev/full
        child_out = device.get();
    } else if (how.stdout_as != Output::closed) {
        out = make_pipe();
        child_out = out.write.get();
    }
    Pipe err = make_pipe();

    // Past its limit the output's reader goes: at once for a limit of 0,
    // before the program can write; otherwise once it has read that much,
    // while the program waits for the input's last line.
    const bool limited = how.stdout_as == Output::limited;
    if (how.stdout_as == Output::gone || (limited && how.output_limit == 0)) {
        out.read.reset();
    }
    std::string_view input = how.input;
    std::string_view last_line;
    if (limited) {
        // The last line starts after the line end of the line before it.
        const std::size_t previous_end = input.size() < 2 ? std::string_view::npos : input.rfind('\n', input.size() - 2);
        const std::size_t held_from = previous_end == std::string_view::npos ? 0 : previous_end + 1;
        last_line = input.substr(held_from);
        input = input.substr(0, held_from);
    }

    const Process process = spawn(backend::command_line(program, how.args), child_in, child_out, err.write.get());
    in.read.reset();
    out.write.reset();
    err.write.reset();
    directory.reset();
    device.reset();
    if (how.stdin_as == Input::bytes) {
        write_all(in.write.get(), input);
        if (!limited) {
            in.write.reset();
        }
    }

    Outcome outcome;
    if (limited) {
        outcome.timed_out = !collect(out.read, outcome.out, err.read, outcome.err, deadline,
                                     [&] { return outcome.out.size() >= how.output_limit; });
        out.read.reset();
        write_all(in.write.get(), last_line);
        in.write.reset();
    }
    outcome.timed_out =
        !collect(out.read, outcome.out, err.read, outcome.err, deadline, [] { return false; }) || outcome.timed_out;
    outcome.status = wait_for(process, deadline, outcome.timed_out);
    return outcome;
}

// A dialogue over pipes, or on a console that a console host keeps open and
// the harness attaches to, to type on it and read its screen.
struct Dialogue::Session {
    Process host; // keeps the console open (console only)
    Process program;
    Handle to_program;     // the input pipe's writing end, or the console's input
    Handle from_program;   // the output pipe's reading end (pipes only)
    Handle screen;         // the console's screen buffer (console only)
    Handle errors;
    bool console = false;
    std::size_t width = 0; // the console's, in characters
    std::string out;
    std::string err;
    Clock::time_point deadline;

    // The console's screen as rendered() gives it.
    std::string read_screen() const
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(screen.get(), &info)) {
            fail("GetConsoleScreenBufferInfo");
        }
        const auto rows = static_cast<std::size_t>(info.dwCursorPosition.Y) + 1;
        std::string cells(width * rows, ' ');
        DWORD got = 0;
        if (!ReadConsoleOutputCharacterA(screen.get(), cells.data(), static_cast<DWORD>(cells.size()), COORD{0, 0},
                                         &got)) {
            fail("ReadConsoleOutputCharacter");
        }
        std::vector<std::string> text;
        for (std::size_t row = 0; row < rows; ++row) {
            text.push_back(cells.substr(row * width, width));
        }
        return rendered(text, static_cast<std::size_t>(info.dwCursorPosition.X));
    }

    // Rows of cells as one text: the rows up to the cursor's, each without
    // the blanks at its end, but the cursor's row as far as the cursor.
    static std::string rendered(const std::vector<std::string>& rows, std::size_t cursor)
    {
        std::string shown;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const std::string& cells = rows[row];
            std::size_t end = cells.find_last_not_of(' ') + 1; // 0 for a blank row
            if (row + 1 == rows.size()) {
                shown += cells.substr(0, std::max(end, cursor));
            } else {
                shown += cells.substr(0, end) + "\n";
            }
        }
        return shown;
    }
};

namespace {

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
void press_keys(HANDLE console, std::string_view text)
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
    DWORD written = 0;
    if (!WriteConsoleInputA(console, keys.data(), static_cast<DWORD>(keys.size()), &written)) {
        fail("WriteConsoleInput");
    }
}

} // namespace

Dialogue::Dialogue(std::string_view program, Over over) : session_(std::make_unique<Session>())
{
    Session& s = *session_;
    s.console = over == Over::terminal;
    s.deadline = Clock::now() + time_limit;
    const std::vector<std::string> words = backend::command_line(program, {});
    if (s.console) {
        // The console host first, before any pipe exists that its console
        // could keep open.
        s.host = spawn({CONSOLE_HOST}, nullptr, nullptr, nullptr, CREATE_NO_WINDOW);
        FreeConsole();
        while (!AttachConsole(GetProcessId(s.host.process.get()))) {
            if (Clock::now() >= s.deadline) {
                fail("AttachConsole");
            }
            Sleep(10);
        }
        s.to_program = open_existing("CONIN$", GENERIC_READ | GENERIC_WRITE);
        s.screen = open_existing("CONOUT$", GENERIC_READ | GENERIC_WRITE);
        // Whole lines, as a user types them, without the echo.
        SetConsoleMode(s.to_program.get(), ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(s.screen.get(), &info)) {
            fail("GetConsoleScreenBufferInfo");
        }
        s.width = static_cast<std::size_t>(info.dwSize.X);
        Pipe err = make_pipe();
        s.program = spawn(words, s.to_program.get(), s.screen.get(), err.write.get());
        s.errors = std::move(err.read);
    } else {
        Pipe in = make_pipe();
        Pipe out = make_pipe();
        Pipe err = make_pipe();
        s.program = spawn(words, in.read.get(), out.write.get(), err.write.get());
        s.to_program = std::move(in.write);
        s.from_program = std::move(out.read);
        s.errors = std::move(err.read);
    }
}

Dialogue::~Dialogue()
{
    if (session_->console) {
        FreeConsole();
    }
}

std::string Dialogue::as_shown(std::string_view written) const
{
    const std::string bytes = lines(written);
    if (!session_->console) {
        return bytes;
    }
    // The console's rendering: a tab moves to the next multiple of 8, a row
    // that is full goes on in the next, "\r" returns to the row's start.
    const std::size_t width = session_->width;
    std::vector<std::string> rows{std::string(width, ' ')};
    std::size_t column = 0;
    for (const char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.emplace_back(width, ' ');
            column = 0;
        } else {
            if (column == width) {
                rows.emplace_back(width, ' ');
                column = 0;
            }
            if (c == '\t') {
                column = std::min(width, (column / 8 + 1) * 8);
            } else {
                rows.back()[column++] = c;
            }
        }
    }
    return Session::rendered(rows, column);
}

std::string Dialogue::shown_once(std::string_view expected)
{
    Session& s = *session_;
    if (!s.console) {
        collect(s.from_program, s.out, s.errors, s.err, s.deadline, [&] { return s.out.size() >= expected.size(); });
        // A program that waits for its answer writes nothing more meanwhile:
        // give anything it wrongly writes ahead of the read a moment to show up.
        const auto settled = std::min(s.deadline, Clock::now() + std::chrono::milliseconds(50));
        collect(s.from_program, s.out, s.errors, s.err, settled, [] { return false; });
        return s.out;
    }
    std::string shown = s.read_screen();
    while (shown.size() < expected.size() && Clock::now() < s.deadline) {
        Sleep(5);
        shown = s.read_screen();
    }
    Sleep(50);
    return s.read_screen();
}

void Dialogue::type(std::string_view text)
{
    Session& s = *session_;
    if (s.console) {
        press_keys(s.to_program.get(), text);
    } else {
        write_all(s.to_program.get(), text);
    }
}

Outcome Dialogue::finish()
{
    Session& s = *session_;
    Outcome outcome;
    if (s.console) {
        type("\x1a\n"); // end of file, as Ctrl+Z and Enter at the start of a line
        outcome.status = wait_for(s.program, s.deadline, outcome.timed_out);
        outcome.out = s.read_screen();
        // The console keeps its own copies of handles: let go of it before
        // reading standard error to its end.
        s.to_program.reset();
        s.screen.reset();
        FreeConsole();
        Handle none;
        outcome.timed_out =
            !collect(none, s.out, s.errors, s.err, s.deadline, [] { return false; }) || outcome.timed_out;
    } else {
        s.to_program.reset();
        outcome.timed_out = !collect(s.from_program, s.out, s.errors, s.err, s.deadline, [] { return false; });
        outcome.status = wait_for(s.program, s.deadline, outcome.timed_out);
        outcome.out = s.out;
    }
    outcome.err = s.err;
    return outcome;
}

} // namespace harness
