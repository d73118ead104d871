// The Win32 backend: programs run as Windows processes, each in a job object
// so that the deadline ends it with all it started, on pipes, files or a
// console that a console host holds.
#include "session.hpp"

#include <algorithm>
#include <cstdio>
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

#include "windows_status.hpp"

namespace harness::backend {

using windows::status_of;
namespace {

// UTF-16, as Windows gives text, in UTF-8.
std::string narrow(std::wstring_view text)
{
    const int size = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, converted.data(), bytes, nullptr, nullptr);
    return converted;
}

// The system's own text for an error code, in UTF-8 (its number where it
// has none).
std::string error_text(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string said = size > 0 ? narrow(std::wstring_view(text, size)) : std::string();
    LocalFree(text);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) {
        said.pop_back();
    }
    return said.empty() ? "Windows error " + std::to_string(error) : said;
}

[[noreturn]] void fail(const std::string& what)
{
    const DWORD error = GetLastError();
    throw std::runtime_error(what + ": " + error_text(error));
}

void check(BOOL ok, const char* what)
{
    if (!ok) {
        fail(what);
    }
}

// UTF-8, as the build writes paths, in the UTF-16 that Windows takes; text
// that is not UTF-8 is an error, not a word with question marks in it.
std::wstring wide(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(std::max(needed, 0)), L'\0');
    if (needed <= 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, converted.data(),
                                           needed) != needed) {
        fail("not UTF-8: " + std::string(text));
    }
    return converted;
}

// `word` as one argument of a command line, which the C runtime splits back
// into exactly `word`: in quotes, each quote escaped by a backslash, and the
// backslashes before a quote, or before the closing one, doubled.
std::wstring quoted(const std::wstring& word)
{
    std::wstring argument = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        argument.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        argument += c;
    }
    argument.append(2 * backslashes, L'\\');
    return argument + L"\"";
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
    check(CreatePipe(&read, &write, nullptr, 0), "CreatePipe");
    return {Handle(read), Handle(write)};
}

// Opens an existing file, device or directory, shared for reading and
// writing, or fails naming it.
Handle open_existing(const std::string& name, DWORD access, DWORD flags = 0)
{
    Handle handle(CreateFileW(wide(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              flags, nullptr));
    if (!handle) {
        fail("CreateFile " + name);
    }
    return handle;
}

// True under Wine, which has devices that Windows lacks, such as /dev/full.
bool on_wine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// How long a process that its job's end has ended may take to be gone.
constexpr milliseconds kill_wait{10000};

// A started process and the job that holds it and all it starts. Windows
// holds the job's processes to their processor time; Wine does not, and
// tells no process's time but a thread's: there the harness watches the
// program's first thread and ends the job once it has used its time.
class JobProcess : public Child {
public:
    JobProcess(Handle process, Handle thread, Handle job, std::chrono::seconds processor)
        : process_(std::move(process)), thread_(std::move(thread)), job_(std::move(job)), processor_(processor)
    {
    }
    ~JobProcess() override { TerminateJobObject(job_.get(), killed_status); }

    std::optional<int> status() override
    {
        const DWORD waited = WaitForSingleObject(process_.get(), 0);
        if (waited == WAIT_TIMEOUT) {
            if (on_wine() && processor_.count() > 0 && processor_time() >= processor_) {
                used_up_ = true;
                kill();
            }
            return std::nullopt;
        }
        // Whatever it started and left running ends with it.
        TerminateJobObject(job_.get(), killed_status);
        DWORD code = 0;
        check(waited == WAIT_OBJECT_0 && GetExitCodeProcess(process_.get(), &code), "GetExitCodeProcess");
        return status_of(code);
    }

    void kill() override
    {
        // A job whose processes have all ended is ended already; a process
        // of it ends with killed_status.
        TerminateJobObject(job_.get(), killed_status);
        const DWORD waited = WaitForSingleObject(process_.get(), static_cast<DWORD>(kill_wait.count()));
        check(waited == WAIT_OBJECT_0, "waiting for a killed process to end");
    }

    // A process of the job that used up its processor time was ended by
    // the system, or under Wine by status(): the job's accounting tells.
    bool used_up_processor() const override
    {
        if (used_up_) {
            return true;
        }
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION used{};
        const auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(processor_).count() / 100;
        return processor_.count() > 0 &&
               QueryInformationJobObject(job_.get(), JobObjectBasicAccountingInformation, &used, sizeof used, nullptr) &&
               used.TotalUserTime.QuadPart >= limit;
    }

    // All its processes' time by the job's accounting on Windows; its first
    // thread's under Wine, which keeps no accounting of a job's.
    std::optional<milliseconds> processor_time() const override
    {
        FILETIME created{};
        FILETIME exited{};
        FILETIME kernel{};
        FILETIME user{};
        std::int64_t hundreds = 0;
        if (on_wine()) {
            if (GetThreadTimes(thread_.get(), &created, &exited, &kernel, &user)) {
                hundreds = as_number(kernel) + as_number(user);
            }
        } else {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION used{};
            if (QueryInformationJobObject(job_.get(), JobObjectBasicAccountingInformation, &used, sizeof used, nullptr)) {
                hundreds = used.TotalUserTime.QuadPart + used.TotalKernelTime.QuadPart;
            }
        }
        return milliseconds{hundreds / 10000};
    }

private:
    static std::int64_t as_number(FILETIME time)
    {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    }

    Handle process_;
    Handle thread_;
    Handle job_;
    std::chrono::seconds processor_;
    bool used_up_ = false;
};

// Starts the command with the given handles as its standard input, output
// and error (nullptr: none), and lets it inherit those and no other. A
// process created with CREATE_NO_WINDOW gets a console of its own, without
// a window. A crash ends it at once, without Windows' error dialog.
std::unique_ptr<Child> spawn(const Launch& launch, HANDLE in, HANDLE out, HANDLE err, DWORD flags = 0)
{
    const std::vector<std::string>& words = launch.words;
    const Bounds& bounds = launch.bounds;
    std::wstring command;
    for (const std::string& word : words) {
        command += (command.empty() ? L"" : L" ") + quoted(wide(word));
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
    check(InitializeProcThreadAttributeList(attributes, 1, 0, &size), "InitializeProcThreadAttributeList");
    if (!inherited.empty()) {
        check(UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                        inherited.size() * sizeof(HANDLE), nullptr, nullptr),
              "UpdateProcThreadAttribute");
    }
    BOOL ok = TRUE;
    for (const HANDLE handle : inherited) {
        ok = ok && SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }

    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX); // which the child inherits
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION started{};
    const std::wstring folder = wide(launch.working_folder);
    // An environment of its own: each "NAME=value" ends in a NUL, and the
    // whole in one more.
    std::wstring environment;
    if (launch.environment) {
        for (const std::string& variable : *launch.environment) {
            environment += wide(variable) + L'\0';
        }
        environment += L'\0';
    }
    ok = ok && CreateProcessW(nullptr, command.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE,
                              flags | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT |
                                  (launch.environment ? CREATE_UNICODE_ENVIRONMENT : 0),
                              launch.environment ? environment.data() : nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started);
    const DWORD error = GetLastError();
    for (const HANDLE handle : inherited) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
    DeleteProcThreadAttributeList(attributes);
    if (!ok) {
        throw std::runtime_error("cannot start " + words.front() + ": " + error_text(error));
    }

    Handle process(started.hProcess);
    Handle thread(started.hThread);
    Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Nothing of it may break away from the job; each of its processes is
    // held to the bounds.
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (bounds.processes > 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
        limits.BasicLimitInformation.ActiveProcessLimit = bounds.processes;
    }
    if (bounds.processor.count() > 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
        limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
            std::chrono::duration_cast<std::chrono::nanoseconds>(bounds.processor).count() / 100;
    }
    if (bounds.memory > 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = bounds.memory;
    }
    if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job.get(), process.get()) || ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        const DWORD job_error = GetLastError();
        TerminateProcess(process.get(), killed_status);
        SetLastError(job_error);
        fail("job object");
    }
    return std::make_unique<JobProcess>(std::move(process), std::move(thread), std::move(job), bounds.processor);
}

// Reads what a pipe holds, polled: anonymous pipes cannot be waited on.
class PipeSource : public Source {
public:
    explicit PipeSource(Handle pipe) : pipe_(std::move(pipe)) {}

    bool read_ready(std::string& into, std::size_t up_to) override
    {
        while (into.size() < up_to) {
            DWORD ready = 0;
            if (!PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &ready, nullptr)) {
                return writer_gone("PeekNamedPipe");
            }
            if (ready == 0) {
                return true;
            }
            char buffer[65536];
            DWORD got = 0;
            const auto wanted = static_cast<DWORD>(std::min<std::size_t>({ready, sizeof buffer, up_to - into.size()}));
            if (!ReadFile(pipe_.get(), buffer, wanted, &got, nullptr)) {
                return writer_gone("ReadFile");
            }
            into.append(buffer, got);
        }
        return true;
    }

private:
    // False once the writer has gone and all it wrote is read; any other
    // failure is an error.
    static bool writer_gone(const char* what)
    {
        if (GetLastError() != ERROR_BROKEN_PIPE) {
            fail(std::string(what) + " on a program's output");
        }
        return false;
    }

    Handle pipe_;
};

class PipeSink : public Sink {
public:
    explicit PipeSink(Handle pipe) : pipe_(std::move(pipe)) {}

    void write(std::string_view text) override
    {
        while (!text.empty()) {
            DWORD put = 0;
            if (!WriteFile(pipe_.get(), text.data(), static_cast<DWORD>(text.size()), &put, nullptr)) {
                const DWORD error = GetLastError();
                if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) {
                    return; // the program has stopped reading
                }
                fail("WriteFile on a program's input");
            }
            text.remove_prefix(put);
        }
    }

    void end() override { pipe_.reset(); }

private:
    Handle pipe_;
};

} // namespace

Started start(const Launch& launch, const Run& how)
{
    Started started;
    Handle child_in;
    if (how.stdin_as == Input::directory) {
        // A directory, which no read can take bytes from.
        child_in = open_existing(".", GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS);
    } else if (how.stdin_as != Input::closed) {
        Pipe in = make_pipe();
        child_in = std::move(in.read);
        started.in = std::make_unique<PipeSink>(std::move(in.write));
    }

    Handle child_out;
    if (how.stdout_as == Output::full) {
        // Wine's name for the /dev/full of its host, with or without a Z: drive.
        child_out = open_existing("\\\\?\\unix\\dev\\full", GENERIC_WRITE);
    } else if (how.stdout_as != Output::closed) {
        Pipe out = make_pipe();
        child_out = std::move(out.write);
        // Windows has no limit on a file's size: a limited output is a pipe
        // whose reader goes once it has read as much, at once for nothing.
        if (how.stdout_as == Output::captured || (how.stdout_as == Output::limited && how.output_limit > 0)) {
            started.out = std::make_unique<PipeSource>(std::move(out.read));
        }
    }

    Pipe err = make_pipe();
    started.err = std::make_unique<PipeSource>(std::move(err.read));
    started.child = spawn(launch, child_in.get(), child_out.get(), err.write.get());
    return started;
}

std::string path_in_sandbox(const std::string& host_path)
{
    return host_path;
}

} // namespace harness::backend

namespace harness {

std::optional<std::string> environment_variable(const char* name)
{
    const std::wstring wide_name = backend::wide(name);
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
    return backend::narrow(value);
}

} // namespace harness

namespace harness::backend {

std::vector<std::string> confined_environment(const std::string& scratch)
{
    // The system's folder, which the C runtime and every DLL need, and
    // nothing of the harness's own besides.
    std::vector<std::string> environment;
    const std::string system = environment_variable("SystemRoot").value_or("C:\\Windows");
    environment.push_back("SystemRoot=" + system);
    environment.push_back("SystemDrive=" + system.substr(0, 2));
    environment.push_back("PATH=" + system + "\\system32;" + system);
    for (const char* name : {"TEMP", "TMP", "USERPROFILE", "HOME"}) {
        environment.push_back(std::string(name) + "=" + scratch);
    }
    // Under Wine, where a Windows program is a process of the host, what
    // finds its prefix and server.
    for (const char* name : {"WINEPREFIX", "WINESERVER", "WINELOADER", "WINEDEBUG", "WINEDLLOVERRIDES"}) {
        if (const std::optional<std::string> value = environment_variable(name)) {
            environment.push_back(std::string(name) + "=" + *value);
        }
    }
    return environment;
}

// Anonymous pipes cannot be waited on: how long the core waits before it
// looks at them again.
constexpr milliseconds pipe_look_interval{1};

void wait_for_output(const std::vector<Source*>&, Clock::time_point until)
{
    if (Clock::now() < until) {
        Sleep(static_cast<DWORD>(pipe_look_interval.count()));
    }
}

// The console host's path: beside this program, as a package ships them,
// else where the build made it.
std::string console_host_program()
{
    const std::string self = this_program();
    const std::string beside = self.substr(0, self.find_last_of("\\/") + 1) + "console_host.exe";
    return GetFileAttributesW(wide(beside).c_str()) != INVALID_FILE_ATTRIBUTES ? beside : CONSOLE_HOST;
}

// The console host, which holds a console for the program: it starts the
// program there, types what it is sent and sends back the screen.
Started start_on_terminal(const Launch& launch)
{
    Launch host = launch;
    host.words.insert(host.words.begin(),
                      {console_host_program(), std::to_string(launch.bounds.processor.count())});
    Pipe requests = make_pipe();
    Pipe replies = make_pipe();
    Pipe err = make_pipe();
    Started started;
    started.child = spawn(host, requests.read.get(), replies.write.get(), err.write.get(), CREATE_NO_WINDOW);
    started.in = std::make_unique<PipeSink>(std::move(requests.write));
    started.out = std::make_unique<PipeSource>(std::move(replies.read));
    started.err = std::make_unique<PipeSource>(std::move(err.read));
    return started;
}

std::unique_ptr<Session> terminal_session(const Launch& launch, const Context& context)
{
    return console_session(start_on_terminal(launch), launch, context);
}

std::size_t terminal_width()
{
    return 0; // the console host tells the console's
}

} // namespace harness::backend

namespace harness {

std::string unsupported(const Context&, const Run& how)
{
    if (how.stdout_as == Output::full && !backend::on_wine()) {
        return "Windows has no device that is always full";
    }
    if (how.stdout_as == Output::terminal_closed) {
        return "a console cannot go away under a program that writes to it";
    }
    return "";
}

bool on_wine(const Context&)
{
    return backend::on_wine();
}

std::string this_program()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) {
            backend::fail("GetModuleFileNameW");
        }
        if (size < path.size()) {
            path.resize(size);
            return backend::narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

} // namespace harness
