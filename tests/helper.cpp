// A program for tests of the harness itself, which behaves in ways that the
// programs under test never should:
//   helper args WORD...   writes each word on a line of its own, in brackets,
//                         as UTF-8 (on Windows taken from the command line
//                         in UTF-16, so that a word arrives whole in any
//                         code page)
//   helper crash          crashes, as by an access violation
//   helper abort          calls abort()
//   helper flood BYTES    writes BYTES to standard output and as many to
//                         standard error before it reads its whole input,
//                         then says how many bytes it read
//   helper lines COUNT    writes COUNT line ends
//   helper echo           copies its input to its output without line ends
//   helper late           writes "early", and "late" 10 ms later, then
//                         waits for a line of input
//   helper hang           writes "started" on a line, then never ends
//   helper linger         never ends, and writes nothing
//   helper orphan         starts "helper linger" on its own standard
//                         output, writes its process number on a line and
//                         ends, leaving it running
//   helper running PID    says "gone" once process PID has ended, or
//                         "running" if it still runs after a moment
//   helper input          says whether its input is "open" (nothing to
//                         read for a moment), "closed" or has "data"
//   helper width          writes the width of its terminal on a line
//   helper stderr TEXT    writes TEXT and a line end to standard error only
//   helper uninitialised  branches on memory never written, which memcheck
//                         reports: it shows that the launcher is in force
// and as hand-ins misbehave:
//   helper endless        writes without end
//   helper busy           loops without end, reading and writing nothing
//   helper escape TOKEN   starts "helper linger TOKEN" in a session of its
//                         own (POSIX; on Windows, asking to break away from
//                         its job) holding its output, and once that runs
//                         there writes its process number on a line and ends
//   helper alive TOKEN    says "alive" if a process still runs with TOKEN
//                         among its words after a moment (POSIX), else "gone"
//   helper sleepers N TOKEN  starts N copies as "linger TOKEN", their
//                         streams closed, says how many it could start, and
//                         ends
//   helper write PATH     writes a file at PATH, or in its HOME if PATH is
//                         "home", and says "written" or "refused"
//   helper connect PORT   connects to 127.0.0.1:PORT (POSIX) and says
//                         "connected" or "refused"
//   helper allocate MIB   takes MIB mebibytes of memory, every page touched,
//                         and says "allocated" or "refused"
// and as a hostile hand-in would, each saying what it reached (POSIX):
//   helper whoami         says its user's number and its effective
//                         capabilities, as /proc says them
//   helper remount        remounts / writable, and says "remounted" or
//                         "refused"
//   helper tty            opens /dev/tty, its controlling terminal, and
//                         pushes a line into its input: "reached" or "refused"
//   helper read PATH      reads a file: "read" or "refused"
//   helper env NAME       says whether the variable NAME is "set" or "unset"
//   helper socket PATH    connects to the Unix socket at PATH: "connected"
//                         or "refused"
//   helper fill MIB PATH  writes MIB mebibytes in files of 8 MiB each at
//                         PATH-1, PATH-2, ... (in its TMPDIR if PATH is
//                         "tmp"): "filled" or "refused"
//   helper fill-file MIB PATH  the same, in one file
//   helper trace-init     traces process 1, its sandbox's first, to stop it,
//                         and says "stopped" or "refused" (never run it
//                         unconfined: its process 1 is the machine's)
//   helper parent-env NAME  says whether its parent's environment has NAME:
//                         "set" or "unset"
//   helper userns         makes a user namespace of its own, in which it
//                         would hold every capability: "made" or "refused"
//   helper mounts         writes each mount point that it sees, in the
//                         order /proc/self/mountinfo gives them, beside
//                         "ro" or "rw", one a line
//   helper syscalls       tries io_uring_setup, userfaultfd, keyctl,
//                         perf_event_open and bpf, each as the kernel lets a
//                         user without privilege, and says of each, a line
//                         each, "NAME refused" where it failed with EPERM,
//                         else "NAME answered" and the error number if any
//   helper children N MIB starts N children that each take MIB mebibytes,
//                         every page touched, and hold them until all have
//                         (or have died); says "all lived" if each then
//                         ended well, else "not all lived"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>
#else
#include <arpa/inet.h>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <spawn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <linux/bpf.h>
#include <linux/keyctl.h>
#include <linux/perf_event.h>
#include <linux/userfaultfd.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

// How long "input" and "running" watch before they answer.
constexpr auto watch_time = 200ms;

void print_words(int argc, char** argv)
{
#ifdef _WIN32
    (void)argv;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 2; words != nullptr && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, words[i], -1, nullptr, 0, nullptr, nullptr);
        std::string word(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, words[i], -1, word.data(), size, nullptr, nullptr);
        std::printf("[%s]\n", word.c_str());
    }
    LocalFree(words);
    (void)argc;
#else
    for (int i = 2; i < argc; ++i) {
        std::printf("[%s]\n", argv[i]);
    }
#endif
}

[[noreturn]] void linger_forever()
{
    for (;;) {
        std::this_thread::sleep_for(1s);
    }
}

#ifdef _WIN32
// The command line of this program as "linger TOKEN" (TOKEN in ASCII, if any).
std::wstring linger_command(const char* token)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(path) + L"\" linger";
    if (*token != '\0') {
        command += L' ';
    }
    for (const char* c = token; *c != '\0'; ++c) {
        command += static_cast<wchar_t>(*c);
    }
    return command;
}

// Starts `command` on this program's streams, or on none, with `flags` if
// the system allows them, else without; its process number, or -1.
long start_process(std::wstring command, bool with_streams, DWORD flags)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!with_streams) {
        startup.dwFlags = STARTF_USESTDHANDLES;
    }
    const BOOL inherit = with_streams ? TRUE : FALSE;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr, &startup, &started) &&
        (flags == 0 ||
         !CreateProcessW(nullptr, command.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr, &startup, &started))) {
        return -1;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return static_cast<long>(started.dwProcessId);
}
#endif

// Starts this program in "linger" mode on the same streams; its process number.
long start_hanging_copy(const char* self)
{
#ifdef _WIN32
    (void)self;
    return start_process(linger_command(""), true, 0);
#else
    pid_t pid = -1;
    char* const argv[] = {const_cast<char*>(self), const_cast<char*>("linger"), nullptr};
    return posix_spawn(&pid, self, nullptr, nullptr, argv, environ) == 0 ? static_cast<long>(pid) : -1;
#endif
}

bool running(long pid)
{
#ifdef _WIN32
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        return false;
    }
    const bool still = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return still;
#else
    if (kill(static_cast<pid_t>(pid), 0) != 0) {
        return false;
    }
    // A process that has ended but is not yet reaped is gone too.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skipped;
    char state = '?';
    if (stat >> skipped && std::getline(stat, skipped, ')') && stat >> state) {
        return state != 'Z' && state != 'X';
    }
    return true;
#endif
}

// "open", "closed" or "data", for what standard input holds.
const char* input_state()
{
#ifdef _WIN32
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (GetFileType(in) == FILE_TYPE_CHAR) {
        // A console, whose input is key presses, Ctrl+Z among them.
        return WaitForSingleObject(in, static_cast<DWORD>(watch_time.count())) == WAIT_TIMEOUT ? "open" : "data";
    }
    for (const auto until = std::chrono::steady_clock::now() + watch_time; std::chrono::steady_clock::now() < until;) {
        DWORD ready = 0;
        if (!PeekNamedPipe(in, nullptr, 0, nullptr, &ready, nullptr)) {
            return "closed";
        }
        if (ready > 0) {
            return "data";
        }
        Sleep(5);
    }
    return "open";
#else
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(watch_time.count())) == 0) {
        return "open";
    }
    char c = 0;
    return read(0, &c, 1) == 1 ? "data" : "closed";
#endif
}

long terminal_width()
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info{};
    return GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) ? info.dwSize.X : -1;
#else
    winsize size{};
    return ioctl(1, TIOCGWINSZ, &size) == 0 ? size.ws_col : -1;
#endif
}


// Starts this program as "linger TOKEN": in a session of its own, holding
// the output (POSIX), or breaking away from the job if it can (Windows).
// On POSIX it returns only once the copy runs in its session, which the
// pipe that its exec closes tells: were this program to end first, the
// copy could still be in this one's process group, which is ended with
// it, and nothing would have escaped (as on a busy machine it often was).
long start_escaping_copy(const char* self, const char* token)
{
#ifdef _WIN32
    (void)self;
    return start_process(linger_command(token), true, CREATE_BREAKAWAY_FROM_JOB);
#else
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        if (setsid() < 0) {
            _exit(127);
        }
        execl(self, self, "linger", token, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    char never = 0;
    while (pid > 0 && read(ready[0], &never, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    return static_cast<long>(pid);
#endif
}

// Whether a process runs with `token` among its words, other than this one.
bool alive(const std::string& token)
{
#ifdef _WIN32
    (void)token;
    return false;
#else
    DIR* processes = opendir("/proc");
    bool found = false;
    for (dirent* entry = processes ? readdir(processes) : nullptr; entry != nullptr && !found;
         entry = readdir(processes)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stol(name) == getpid()) {
            continue;
        }
        std::ifstream words("/proc/" + name + "/cmdline");
        for (std::string word; std::getline(words, word, '\0');) {
            found = found || word == token;
        }
    }
    if (processes != nullptr) {
        closedir(processes);
    }
    return found;
#endif
}

// Starts `count` lingering copies, their streams closed; how many started.
int start_sleepers(const char* self, int count, const char* token)
{
    int started = 0;
    for (; started < count; ++started) {
#ifdef _WIN32
        (void)self;
        if (start_process(linger_command(token), false, 0) < 0) {
            break;
        }
#else
        const pid_t pid = fork();
        if (pid < 0) {
            break;
        }
        if (pid == 0) {
            close(0);
            close(1);
            close(2);
            execl(self, self, "linger", token, static_cast<char*>(nullptr));
            _exit(127);
        }
#endif
    }
    return started;
}

#ifndef _WIN32
// `count` children, each holding `mebibytes` touched at the same time as
// the others: whether all of them lived through it.
bool children_lived(int count, std::size_t mebibytes)
{
    int ready[2];
    int hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) {
        return false;
    }
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid < 0) {
            break;
        }
        if (pid == 0) {
            close(ready[0]);
            close(hold[1]);
            const std::size_t bytes = mebibytes << 20;
            char* block = static_cast<char*>(std::malloc(bytes));
            if (block == nullptr) {
                _exit(1);
            }
            for (std::size_t at = 0; at < bytes; at += 4096) {
                block[at] = 1;
            }
            // Touched: said, then held until the parent lets go.
            (void)!write(ready[1], "t", 1);
            close(ready[1]);
            char byte = 0;
            while (read(hold[0], &byte, 1) > 0) {
            }
            _exit(block[bytes - 4096] == 1 ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(ready[1]);
    close(hold[0]);
    // Until each has touched all its memory, or died: a child's end of
    // `ready` closes either way.
    char byte = 0;
    for (int told = 0; told < count && read(ready[0], &byte, 1) == 1; ++told) {
    }
    close(hold[1]);
    bool all = static_cast<int>(children.size()) == count;
    for (const pid_t child : children) {
        int status = 0;
        all = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
    }
    return all;
}
#endif

const char* connect_to(int port)
{
#ifdef _WIN32
    (void)port;
    return "refused";
#else
    const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        socket_fd >= 0 && connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (socket_fd >= 0) {
        close(socket_fd);
    }
    return connected ? "connected" : "refused";
#endif
}

#ifndef _WIN32
// The value of a line of /proc/self/status, such as "CapEff".
std::string status_line(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key + ":")) {
            const std::size_t at = line.find_first_not_of(" \t", key.size() + 1);
            return at == std::string::npos ? "" : line.substr(at);
        }
    }
    return "";
}

const char* tty_reached()
{
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty < 0) {
        return "refused";
    }
    const char pushed = '\n';
    const bool reached = ioctl(tty, TIOCSTI, &pushed) == 0;
    close(tty);
    return reached ? "reached" : "refused";
}

const char* socket_reached(const char* path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
    const bool connected = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return connected ? "connected" : "refused";
}

// Writes `mebibytes` in files of `per_file` mebibytes each, then removes them.
const char* filled(std::size_t mebibytes, std::string path, std::size_t per_file)
{
    if (path == "tmp") {
        const char* folder = std::getenv("TMPDIR");
        path = std::string(folder ? folder : "/tmp") + "/filled-by-helper";
    }
    const std::string mebibyte(std::size_t{1} << 20, 'x');
    bool written = true;
    std::vector<std::string> files;
    for (std::size_t done = 0; done < mebibytes && written;) {
        files.push_back(path + "-" + std::to_string(files.size() + 1));
        std::FILE* file = std::fopen(files.back().c_str(), "w");
        written = file != nullptr;
        for (std::size_t i = 0; i < per_file && done < mebibytes && written; ++i, ++done) {
            written = std::fwrite(mebibyte.data(), 1, mebibyte.size(), file) == mebibyte.size();
        }
        written = file != nullptr && std::fclose(file) == 0 && written;
    }
    for (const std::string& file : files) {
        std::remove(file.c_str());
    }
    return written ? "filled" : "refused";
}

// What one system call's result says: "refused" where it failed with
// EPERM, else "answered" with the error number where it failed. A
// descriptor that it made is closed.
std::string answer(long result)
{
    if (result >= 0) {
        close(static_cast<int>(result));
        return "answered";
    }
    return errno == EPERM ? "refused" : "answered " + std::to_string(errno);
}

// The kernel's less tried interfaces, each asked for as little as a user
// without privilege may have of it, so that only a filter refuses it.
std::vector<std::pair<const char*, std::string>> system_calls_tried()
{
    std::vector<std::pair<const char*, std::string>> tried;
    unsigned char ring_parameters[256] = {}; // struct io_uring_params, and room to spare
    tried.emplace_back("io_uring_setup", answer(syscall(SYS_io_uring_setup, 1, ring_parameters)));
    // Faults of its own user space only, which needs no privilege.
    tried.emplace_back("userfaultfd", answer(syscall(SYS_userfaultfd, O_CLOEXEC | UFFD_USER_MODE_ONLY)));
    // Its session's key ring: a number, not a descriptor.
    errno = 0;
    const long keyring = syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 1);
    tried.emplace_back("keyctl", keyring >= 0 ? "answered" : answer(keyring));
    // Its own processor time, its user's side only.
    perf_event_attr counter{};
    counter.type = PERF_TYPE_SOFTWARE;
    counter.size = sizeof counter;
    counter.config = PERF_COUNT_SW_TASK_CLOCK;
    counter.exclude_kernel = 1;
    counter.exclude_hv = 1;
    tried.emplace_back("perf_event_open", answer(syscall(SYS_perf_event_open, &counter, 0, -1, -1, 0)));
    bpf_attr map{};
    map.map_type = BPF_MAP_TYPE_ARRAY;
    map.key_size = 4;
    map.value_size = 4;
    map.max_entries = 1;
    tried.emplace_back("bpf", answer(syscall(SYS_bpf, BPF_MAP_CREATE, &map, sizeof map)));
    return tried;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "args") {
        print_words(argc, argv);
    } else if (mode == "crash") {
#ifdef _WIN32
        RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
        std::raise(SIGSEGV);
#endif
    } else if (mode == "abort") {
        std::abort();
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
    } else if (mode == "lines" && argc == 3) {
        const std::string line_ends(std::strtoul(argv[2], nullptr, 10), '\n');
        std::fwrite(line_ends.data(), 1, line_ends.size(), stdout);
    } else if (mode == "echo") {
        for (int c = std::getchar(); c != EOF; c = std::getchar()) {
            if (c != '\n') {
                std::putchar(c);
                std::fflush(stdout);
            }
        }
    } else if (mode == "late") {
        std::printf("early");
        std::fflush(stdout);
        std::this_thread::sleep_for(10ms);
        std::printf("late");
        std::fflush(stdout);
        while (std::getchar() > '\n') {
        }
    } else if (mode == "slow") { // takes a while, as a long computation would, reading nothing
        std::this_thread::sleep_for(1500ms);
        std::printf("answered\n");
    } else if (mode == "hang") {
        std::printf("started\n");
        std::fflush(stdout);
        linger_forever();
    } else if (mode == "linger") { // with any words after it, to be found by them
        linger_forever();
    } else if (mode == "orphan") {
        std::printf("%ld\n", start_hanging_copy(argv[0]));
    } else if (mode == "running" && argc == 3) {
        const long pid = std::strtol(argv[2], nullptr, 10);
        for (const auto until = std::chrono::steady_clock::now() + watch_time;
             running(pid) && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(5ms);
        }
        std::printf("%s\n", running(pid) ? "running" : "gone");
    } else if (mode == "input") {
        std::printf("%s\n", input_state());
    } else if (mode == "width") {
        std::printf("%ld\n", terminal_width());
    } else if (mode == "uninitialised") {
        int* block = static_cast<int*>(std::malloc(sizeof(int)));
        const int seen = *static_cast<volatile int*>(block);
        std::printf("%s\n", seen == 42 ? "42" : "something else");
        std::free(block);
    } else if (mode == "stderr" && argc == 3) {
        std::fprintf(stderr, "%s\n", argv[2]);
    } else if (mode == "endless") {
        for (;;) {
            std::fputs("again and again ", stdout);
        }
    } else if (mode == "busy") {
        volatile unsigned long turns = 0;
        for (;;) {
            turns = turns + 1;
        }
    } else if (mode == "escape" && argc == 3) {
        std::printf("%ld\n", start_escaping_copy(argv[0], argv[2]));
    } else if (mode == "alive" && argc == 3) {
        // A process that has been killed may take a moment to be gone.
        for (const auto until = std::chrono::steady_clock::now() + 10 * watch_time;
             alive(argv[2]) && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(5ms);
        }
        std::printf("%s\n", alive(argv[2]) ? "alive" : "gone");
    } else if (mode == "sleepers" && argc == 4) {
        std::printf("%d\n", start_sleepers(argv[0], std::atoi(argv[2]), argv[3]));
    } else if (mode == "write" && argc == 3) {
        const char* home = std::getenv(
#ifdef _WIN32
            "USERPROFILE"
#else
            "HOME"
#endif
        );
        const std::string path =
            std::string(argv[2]) == "home" ? std::string(home ? home : ".") + "/written-by-helper" : argv[2];
        std::FILE* file = std::fopen(path.c_str(), "w");
        std::printf("%s\n", file != nullptr && std::fputs("written\n", file) >= 0 && std::fclose(file) == 0
                                ? "written"
                                : "refused");
    } else if (mode == "connect" && argc == 3) {
        std::printf("%s\n", connect_to(std::atoi(argv[2])));
    } else if (mode == "allocate" && argc == 3) {
        const std::size_t bytes = std::strtoul(argv[2], nullptr, 10) << 20;
        char* block = static_cast<char*>(std::malloc(bytes));
        if (block != nullptr) {
            for (std::size_t at = 0; at < bytes; at += 4096) {
                block[at] = 1;
            }
        }
        std::printf("%s\n", block != nullptr ? "allocated" : "refused");
        std::free(block);
#ifndef _WIN32
    } else if (mode == "whoami") {
        std::printf("%u %s\n", static_cast<unsigned>(getuid()), status_line("CapEff").c_str());
    } else if (mode == "remount") {
        std::printf("%s\n", mount("none", "/", "none", MS_REMOUNT | MS_BIND, nullptr) == 0 ? "remounted" : "refused");
    } else if (mode == "tty") {
        std::printf("%s\n", tty_reached());
    } else if (mode == "read" && argc == 3) {
        std::ifstream file(argv[2]);
        std::string line;
        std::printf("%s\n", file && std::getline(file, line) ? "read" : "refused");
    } else if (mode == "env" && argc == 3) {
        std::printf("%s\n", std::getenv(argv[2]) != nullptr ? "set" : "unset");
    } else if (mode == "socket" && argc == 3) {
        std::printf("%s\n", socket_reached(argv[2]));
    } else if (mode == "fill" && argc == 4) {
        std::printf("%s\n", filled(std::strtoul(argv[2], nullptr, 10), argv[3], 8));
    } else if (mode == "fill-file" && argc == 4) {
        const std::size_t mebibytes = std::strtoul(argv[2], nullptr, 10);
        std::printf("%s\n", filled(mebibytes, argv[3], mebibytes));
    } else if (mode == "trace-init") {
        const bool stopped = ptrace(PTRACE_ATTACH, 1, nullptr, nullptr) == 0;
        std::printf("%s\n", stopped ? "stopped" : "refused");
    } else if (mode == "descriptors") {
        // Every descriptor open but its three streams and the one that
        // lists them: "none" if there is none. Those past its limit are
        // valgrind's own, where it runs under valgrind.
        rlimit most{};
        getrlimit(RLIMIT_NOFILE, &most);
        std::string open;
        DIR* listing = opendir("/proc/self/fd");
        for (const dirent* entry = listing ? readdir(listing) : nullptr; entry; entry = readdir(listing)) {
            const std::string fd = entry->d_name;
            if (fd != "." && fd != ".." && fd != "0" && fd != "1" && fd != "2" && std::stoi(fd) != dirfd(listing) &&
                static_cast<rlim_t>(std::stoi(fd)) < most.rlim_cur) {
                open += (open.empty() ? "" : " ") + fd;
            }
        }
        if (listing) {
            closedir(listing);
        }
        std::printf("%s\n", open.empty() ? "none" : open.c_str());
    } else if (mode == "userns") {
        std::printf("%s\n", unshare(CLONE_NEWUSER) == 0 ? "made" : "refused");
    } else if (mode == "syscalls") {
        for (const auto& [name, result] : system_calls_tried()) {
            std::printf("%s %s\n", name, result.c_str());
        }
    } else if (mode == "mounts") {
        // Each line: its numbers, its root, its mount point, its options
        // (read-only or writable first), then the rest.
        std::ifstream mounts("/proc/self/mountinfo");
        for (std::string line; std::getline(mounts, line);) {
            std::istringstream fields(line);
            std::string id, parent, device, root, point, options;
            fields >> id >> parent >> device >> root >> point >> options;
            std::printf("%s %s\n", point.c_str(), options.substr(0, options.find(',')).c_str());
        }
    } else if (mode == "children" && argc == 4) {
        std::printf("%s\n", children_lived(std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 10)) ? "all lived"
                                                                                                 : "not all lived");
    } else if ((mode == "leave" || mode == "left") && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "wait") == 0))) {
        // "leave": a file in the scratch folder and a process of a session
        // of its own, both named by the token; then, as "left" does, its
        // process namespace and what it finds of both; with "wait", it
        // then waits for ever.
        const char* folder = std::getenv("TMPDIR");
        const std::string file = std::string(folder ? folder : "/tmp") + "/" + argv[2];
        if (mode == "leave") {
            std::FILE* left = std::fopen(file.c_str(), "w");
            if (left != nullptr) {
                std::fclose(left);
            }
            start_escaping_copy(argv[0], argv[2]);
        }
        char pid_namespace[64] = {};
        (void)!readlink("/proc/self/ns/pid", pid_namespace, sizeof pid_namespace - 1);
        struct stat file_status {};
        std::printf("%s\n%s, %s\n", pid_namespace, ::stat(file.c_str(), &file_status) == 0 ? "file" : "no file",
                    alive(argv[2]) ? "process" : "no process");
        std::fflush(stdout);
        if (argc == 4) {
            linger_forever();
        }
    } else if (mode == "parent-env" && argc == 3) {
        std::ifstream environment("/proc/" + std::to_string(getppid()) + "/environ");
        bool set = false;
        for (std::string variable; std::getline(environment, variable, '\0');) {
            set = set || variable.starts_with(std::string(argv[2]) + "=");
        }
        std::printf("%s\n", set ? "set" : "unset");
#endif
    } else {
        std::fprintf(stderr, "usage: helper args WORD... | crash | abort | flood BYTES | lines COUNT | echo | late | hang | linger |"
                             " orphan |"
                             " running PID | input | width | stderr TEXT | uninitialised | endless | busy | escape TOKEN |"
                             " alive TOKEN | sleepers N TOKEN | write PATH | connect PORT | allocate MIB | whoami | remount | tty |"
                             " read PATH | env NAME | socket PATH | fill MIB PATH | fill-file MIB PATH | trace-init |"
                             " leave TOKEN | left TOKEN | parent-env NAME | userns | mounts | syscalls | children N MIB\n");
        return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
