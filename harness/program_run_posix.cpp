// The POSIX backend: programs run as child processes, on pipes, files or a
// pseudo-terminal.
#include "session.hpp"
#include "cgroup_posix.hpp"
#include "sandbox.hpp"
#include "sandbox_launcher.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <termios.h>
#include <unistd.h>

namespace harness::backend {
namespace {

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// A descriptor that is closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset()
    {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

Pipe make_pipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    return {Fd(ends[0]), Fd(ends[1])};
}

Fd open_or_fail(const char* name, int flags)
{
    Fd fd(open(name, flags | O_CLOEXEC));
    if (fd.get() < 0) {
        fail(name);
    }
    return fd;
}

// Reads what a pipe or terminal holds; the core waits on it with poll().
class FdSource : public Source {
public:
    explicit FdSource(Fd fd) : fd_(std::move(fd))
    {
        if (fcntl(fd_.get(), F_SETFL, fcntl(fd_.get(), F_GETFL) | O_NONBLOCK) != 0) {
            fail("fcntl");
        }
    }
    int waitable() const override { return fd_.get(); }

    bool read_ready(std::string& into, std::size_t up_to) override
    {
        while (into.size() < up_to) {
            char buffer[65536];
            const ssize_t got = read(fd_.get(), buffer, std::min(sizeof buffer, up_to - into.size()));
            if (got > 0) {
                into.append(buffer, static_cast<std::size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                // A terminal's master side reports EIO once the program has
                // let it go.
                return got < 0 && errno == EAGAIN;
            }
        }
        return true;
    }

private:
    Fd fd_;
};

// Reads a file that the program wrote, from its start.
class FileSource : public Source {
public:
    explicit FileSource(Fd fd) : fd_(std::move(fd)) {}

    bool read_ready(std::string& into, std::size_t up_to) override
    {
        char buffer[65536];
        if (into.size() >= up_to) {
            return true;
        }
        const ssize_t got = pread(fd_.get(), buffer, std::min(sizeof buffer, up_to - into.size()), offset_);
        if (got <= 0) {
            return false;
        }
        into.append(buffer, static_cast<std::size_t>(got));
        offset_ += got;
        return true;
    }

private:
    Fd fd_;
    off_t offset_ = 0;
};

// Writes to a pipe, or types on a terminal, where the input ends with
// Ctrl-D: at the start of a line it is the end of the input; after a
// partial line it only hands that line to the program, and a second one
// ends the input.
class FdSink : public Sink {
public:
    FdSink(Fd fd, bool terminal) : fd_(std::move(fd)), terminal_(terminal) {}

    void write(std::string_view text) override
    {
        if (!text.empty()) {
            at_line_start_ = text.back() == '\n';
        }
        while (!text.empty()) {
            const ssize_t put = ::write(fd_.get(), text.data(), text.size());
            if (put >= 0) {
                text.remove_prefix(static_cast<std::size_t>(put));
            } else if (errno == EAGAIN) {
                // A terminal, whose reading end shares the non-blocking mode.
                pollfd writable{fd_.get(), POLLOUT, 0};
                if (poll(&writable, 1, -1) < 0 && errno != EINTR) {
                    fail("poll");
                }
            } else if (errno == EPIPE || errno == EIO) {
                return; // the program has stopped reading, or let its terminal go
            } else if (errno != EINTR) {
                fail("writing the input");
            }
        }
    }

    void end() override
    {
        if (terminal_) {
            write(at_line_start_ ? "\x04" : "\x04\x04");
        } else {
            fd_.reset();
        }
    }

    // On a terminal, what was typed reaches the program's side a moment
    // later: asked whether it has anything to read, that side hands on what
    // is on its way first. It is opened from the master, never by a name.
    bool unread() const override
    {
        if (fd_.get() < 0) {
            return false;
        }
        Fd peer;
        if (terminal_) {
            peer = Fd(ioctl(fd_.get(), TIOCGPTPEER, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
            if (peer.get() < 0) {
                return false;
            }
            pollfd readable{peer.get(), POLLIN, 0};
            (void)poll(&readable, 1, 0);
        }
        int count = 0;
        return ioctl(terminal_ ? peer.get() : fd_.get(), FIONREAD, &count) == 0 && count > 0;
    }

private:
    Fd fd_;
    bool terminal_;
    bool at_line_start_ = true;
};

// The pipe that a program's input is, as the kernel names it: its device
// and its number there.
struct Identity {
    dev_t device = 0;
    ino_t number = 0;
};

// Whether process `pid`, or one that it started, is blocked in a read of
// its input: one of its threads in the read system call (Linux's
// /proc/PID/task/TID/syscall: the call's number, then its arguments, the
// descriptor first), or in that of a child (.../children). Its input is
// descriptor 0, or where `input` is given (a program under Wine, which
// reads its input through a descriptor of its own), any descriptor that
// is that pipe.
bool reads_its_input(pid_t pid, const std::optional<Identity>& input, int depth = 0)
{
    const std::string process = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(process + "/task", error)) {
        std::ifstream syscall(task.path() / "syscall");
        long number = -1;
        std::string descriptor;
        if (syscall >> number >> descriptor && (number == SYS_read || number == SYS_readv)) {
            if (!input) {
                if (descriptor == "0x0") {
                    return true;
                }
            } else if (descriptor.starts_with("0x") && descriptor.size() <= 10 &&
                       descriptor.find_first_not_of("0123456789abcdef", 2) == std::string::npos) {
                // stat() of the process's descriptor names the file it is,
                // without opening it.
                struct stat read_from {};
                const std::string fd = process + "/fd/" + std::to_string(std::stoul(descriptor.substr(2), nullptr, 16));
                if (stat(fd.c_str(), &read_from) == 0 && read_from.st_dev == input->device &&
                    read_from.st_ino == input->number) {
                    return true;
                }
            }
        }
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; depth < 8 && children >> child;) {
            if (reads_its_input(child, input, depth + 1)) {
                return true;
            }
        }
    }
    return false;
}

// The bytes that a process and those it started (to a depth of 8) have
// read so far, by /proc/PID/io's rchar; none where that cannot be read.
std::optional<unsigned long long> bytes_read_by(pid_t pid, int depth = 0)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    unsigned long long value = 0;
    std::optional<unsigned long long> read;
    while (io >> key >> value) {
        if (key == "rchar:") {
            read = value;
            break;
        }
    }
    if (!read) {
        return std::nullopt;
    }
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; depth < 8 && children >> child;) {
            *read += bytes_read_by(child, depth + 1).value_or(0);
        }
    }
    return read;
}

// The processor time, in clock ticks, that a process and those it started
// (to a depth of 8) have used so far, by /proc/PID/stat.
long long processor_ticks_of(pid_t pid, int depth = 0)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    long long ticks = 0;
    // After the name in parentheses, which may hold anything: the state,
    // then fields 4 to 13, then the user and system time.
    if (const std::size_t end = text.rfind(')'); end != std::string::npos) {
        std::istringstream fields(text.substr(end + 1));
        std::string field;
        for (int n = 3; n <= 13 && fields >> field; ++n) {
        }
        long long user = 0;
        long long system = 0;
        if (fields >> user >> system) {
            ticks = user + system;
        }
    }
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; depth < 8 && children >> child;) {
            ticks += processor_ticks_of(child, depth + 1);
        }
    }
    return ticks;
}

class Process : public Child {
public:
    // `under_wine`: a Windows program, whose reads of its input Wine makes
    // through a descriptor of its own: where its input is a pipe, `input`,
    // a read of that pipe shows; elsewhere (its console) none does, and
    // the processor time of the whole run tells instead that it waits (see
    // Exchange::waits_for_input).
    Process(pid_t pid, std::unique_ptr<cgroup::Group> group, bool under_wine, std::optional<Identity> input)
        : pid_(pid), group_(std::move(group)), under_wine_(under_wine), input_(input)
    {
    }
    ~Process() override { kill(); }

    std::optional<int> status() override
    {
        if (!status_) {
            // Its end is seen without reaping it, so that its number still
            // names its process group while what it left running is killed;
            // then it is reaped.
            siginfo_t ended{};
            if (waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0) {
                fail("waitid");
            }
            if (ended.si_pid == pid_) {
                ::kill(-pid_, SIGKILL);
                status_ = reap();
            }
        }
        return status_;
    }

    bool waits_for_input() const override { return shows_reads() && !status_ && reads_its_input(pid_, input_); }
    bool shows_reads() const override { return !under_wine_ || input_; }
    std::optional<milliseconds> processor_time() const override
    {
        if (!under_wine_ || status_) {
            return std::nullopt;
        }
        return milliseconds{processor_ticks_of(pid_) * 1000 / sysconf(_SC_CLK_TCK)};
    }
    std::optional<unsigned long long> bytes_read() const override
    {
        return status_ ? std::nullopt : bytes_read_by(pid_);
    }

    // SIGXCPU ended it; a sandbox tells its program's signal by its status.
    bool used_up_processor() const override { return status_ == 128 + SIGXCPU; }
    bool used_up_memory() const override { return group_ && group_->ran_out_of_memory(); }
    bool reached_its_memory() const override { return group_ && group_->reached_its_memory(); }

    void kill() override
    {
        if (!status()) {
            // Its process group, launcher and all: the group was set before
            // the program ran, and SIGKILL cannot be caught or put off.
            ::kill(-pid_, SIGKILL);
            reap();
            status_ = killed_status;
        }
    }

private:
    int reap()
    {
        int raw = 0;
        while (waitpid(pid_, &raw, 0) < 0) {
            if (errno != EINTR) {
                fail("waitpid");
            }
        }
        if (group_) {
            group_->remove(); // what the run started goes with its sandbox
        }
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }

    pid_t pid_;
    std::unique_ptr<cgroup::Group> group_;
    bool under_wine_ = false;
    std::optional<Identity> input_; // under Wine, the pipe that its input is
    std::optional<int> status_;
};

[[noreturn]] void cannot_start(const std::string& path, int error)
{
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(error));
}

// The harness ignores SIGPIPE from before its first start on, so that a
// program that ends before reading all its input does not end the harness
// too; each program gets the default back.
void ignore_sigpipe()
{
    static const bool ignored = [] {
        if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
            fail("signal");
        }
        return true;
    }();
    (void)ignored;
}

std::vector<char*> argument_vector(const std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// How many processes this user has now. RLIMIT_NPROC counts them all, so a
// command may start as many more as the bound allows.
unsigned processes_of_this_user()
{
    unsigned count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        struct stat info {};
        if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            ::stat(entry.path().c_str(), &info) == 0 && info.st_uid == getuid()) {
            ++count;
        }
    }
    return count;
}

// The descriptor that a confined run's seccomp filter is given to
// bubblewrap as.
constexpr int filter_descriptor = passed_descriptor + 1;

// The system calls that a confined run is refused, with EPERM as though
// it lacked the privilege, after the default profile of container
// engines: tracing another process (which could stop or read its
// sandbox's first process), the kernel's less tried interfaces that a
// program for a class has no use for and that have held most of its flaws
// (io_uring, userfaultfd, performance counters, BPF, the key store),
// namespaces and mounts, and what only an administrator does: modules,
// the kernel, the clock, swap, accounting and reboots. bubblewrap applies
// the filter to the command alone, after it has made the sandbox with
// some of these.
constexpr long refused_calls[] = {
    SYS_ptrace,
    SYS_io_uring_setup, SYS_io_uring_enter, SYS_io_uring_register,
    SYS_userfaultfd, SYS_perf_event_open, SYS_bpf,
    SYS_keyctl, SYS_add_key, SYS_request_key,
    SYS_unshare, SYS_setns,
    SYS_mount, SYS_umount2, SYS_pivot_root, SYS_open_by_handle_at,
    SYS_fsopen, SYS_fsconfig, SYS_fsmount, SYS_fspick, SYS_move_mount, SYS_open_tree, SYS_mount_setattr,
    SYS_kexec_load, SYS_kexec_file_load, SYS_init_module, SYS_finit_module, SYS_delete_module,
    SYS_reboot, SYS_swapon, SYS_swapoff, SYS_acct,
    SYS_settimeofday, SYS_clock_settime, SYS_clock_adjtime, SYS_adjtimex,
};

// The seccomp filter of a confined run: the calls above refused, and any
// system call of another machine's, or of x32's, refused too, which would
// get round the rest. Every other call as it is.
std::vector<sock_filter> confining_filter()
{
#if defined(__x86_64__)
    constexpr std::uint32_t machine = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t machine = AUDIT_ARCH_AARCH64;
#else
    constexpr std::uint32_t machine = 0;
#endif
    constexpr std::uint32_t refuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    std::vector<sock_filter> filter{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, machine, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, refuse),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1), // x32's
        BPF_STMT(BPF_RET | BPF_K, refuse),
    };
    for (const long call : refused_calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, refuse));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return filter;
}

// The policy of a confined program's sandbox, whose words go before its
// own (see Confinement and sandbox.hpp): the limits are set inside the
// run's own user namespace, where the kernel counts its processes apart
// from every other run's, even as the same user. `file_limit` bounds the files it
// writes below the confinement's own bound.
sandbox::Policy confining_policy(const Launch& launch, std::optional<std::size_t> file_limit)
{
    // Under Wine the program is in the hand-in's folder, bound whole.
    return launch.wine ? sandbox::policy(*launch.confinement, sandbox::wine_run_bounds(launch.bounds), sandbox::system_folders(),
                                         launch.program, launch.program, launch.words, file_limit,
                                         {.seccomp = filter_descriptor, .program = -1})
                       : sandbox::policy(*launch.confinement, launch.bounds, sandbox::system_folders(), launch.program,
                                         path_in_sandbox(launch.program), launch.words, file_limit,
                                         {.seccomp = filter_descriptor, .program = passed_descriptor});
}

// A descriptor of the harness's that a started command is given, as `as`.
struct Passed {
    int fd = -1;
    int as = -1;
};

// What fork_command starts, beyond its words and streams.
struct Starting {
    bool confined = false;
    bool take_user = false; // the sandbox's user, taken first where the harness is root
    uid_t user = 0;
    bool own_session = false;
    std::optional<std::size_t> file_limit;
    Bounds bounds{};
    unsigned process_limit = 0;
    const cgroup::Group* group = nullptr;
    static constexpr std::size_t most_passed = 4;
    Passed passed[most_passed] = {};
};

// Forks and starts `words` as `starting` says, and returns its process's
// number once it runs; throws with the reason it could not, once that
// process has gone. The child says what failed through a pipe that a
// successful exec closes.
pid_t fork_command(const std::vector<std::string>& words, const int (&standard)[3], const Starting& starting)
{
    std::vector<char*> argv = argument_vector(words);
    Pipe report = make_pipe();
    static constexpr const char* steps[] = {"setpgid", "signal", "setrlimit", "dup2", "taking the sandbox's user",
                                            "joining the run's cgroup", "exec"};
    constexpr int exec_step = 6;
    // bubblewrap itself, the first process of the sandbox, keeps the
    // environment it starts with, which a program there can read: none of
    // the harness's.
    static char path_variable[] = "PATH=/usr/bin:/bin";
    char* bare_environment[] = {path_variable, nullptr};
    const auto limited = [](std::size_t soft, std::size_t hard) {
        return rlimit{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
    };
    const Bounds& bounds = starting.bounds;
    const auto seconds = static_cast<std::size_t>(bounds.processor.count());
    const std::optional<std::size_t>& file_limit = starting.file_limit;
    int highest_passed = passed_descriptor;
    for (const Passed& pass : starting.passed) {
        highest_passed = std::max(highest_passed, pass.as);
    }

    const pid_t pid = fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        const auto give_up = [&](int step) {
            const int said[2] = {step, errno};
            (void)!::write(report.write.get(), said, sizeof said);
            _exit(127);
        };
        if ((starting.own_session ? setsid() : setpgid(0, 0)) < 0) {
            give_up(0);
        }
        if (starting.group && !starting.group->join()) {
            give_up(5);
        }
        // Past its file's bound a write fails, rather than ending it:
        // always where it is confined, whose files are bounded.
        if (std::signal(SIGPIPE, SIG_DFL) == SIG_ERR ||
            std::signal(SIGXFSZ, file_limit || starting.confined ? SIG_IGN : SIG_DFL) == SIG_ERR) {
            give_up(1);
        }
        if (!starting.confined) {
            const rlimit file = limited(file_limit.value_or(0), file_limit.value_or(0));
            const rlimit processor = limited(seconds, seconds + 1);
            const rlimit memory = limited(bounds.memory, bounds.memory);
            const rlimit processes = limited(starting.process_limit, starting.process_limit);
            if ((file_limit && setrlimit(RLIMIT_FSIZE, &file) != 0) ||
                (seconds > 0 && setrlimit(RLIMIT_CPU, &processor) != 0) ||
                (bounds.memory > 0 && setrlimit(RLIMIT_AS, &memory) != 0) ||
                (starting.process_limit > 0 && setrlimit(RLIMIT_NPROC, &processes) != 0)) {
                give_up(2);
            }
        }
        // Each moved above the numbers it is put at first, so that one that
        // is itself 0 to 6 (the harness's own stream was closed) is not
        // overwritten before it is put in place.
        int moved[3] = {-1, -1, -1};
        for (int fd = 0; fd < 3; ++fd) {
            if (standard[fd] >= 0 && (moved[fd] = fcntl(standard[fd], F_DUPFD_CLOEXEC, 10)) < 0) {
                give_up(3);
            }
        }
        int passed_moved[Starting::most_passed];
        for (std::size_t n = 0; n < std::size(starting.passed); ++n) {
            const Passed& pass = starting.passed[n];
            passed_moved[n] = pass.fd >= 0 ? fcntl(pass.fd, F_DUPFD_CLOEXEC, 10) : -1;
            if (pass.fd >= 0 && passed_moved[n] < 0) {
                give_up(3);
            }
        }
        for (int fd = 0; fd < 3; ++fd) {
            if (moved[fd] < 0 ? close(fd) != 0 && errno != EBADF : dup2(moved[fd], fd) < 0) {
                give_up(3);
            }
        }
        for (std::size_t n = 0; n < std::size(starting.passed); ++n) {
            if (passed_moved[n] >= 0 && dup2(passed_moved[n], starting.passed[n].as) < 0) {
                give_up(3);
            }
        }
        // Nothing else of the harness's reaches the program: a descriptor
        // that another of its threads opened without O_CLOEXEC, or that
        // its own caller left open, is closed as the program starts.
        for (int fd = 3; fd <= highest_passed; ++fd) {
            bool given = false;
            for (std::size_t n = 0; n < std::size(starting.passed); ++n) {
                given = given || (passed_moved[n] >= 0 && starting.passed[n].as == fd);
            }
            if (!given) {
                fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
        }
        if (close_range(static_cast<unsigned>(highest_passed) + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = highest_passed + 1; fd < 65536; ++fd) {
                fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
        }
        const uid_t user = starting.user;
        if (starting.take_user && (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
                                   setresuid(user, user, user) != 0 || chdir("/") != 0)) {
            give_up(4);
        }
        if (starting.confined) {
            execvpe(argv[0], argv.data(), bare_environment);
        } else {
            execvp(argv[0], argv.data());
        }
        give_up(exec_step);
    }
    report.write.reset();
    int said[2] = {0, 0};
    ssize_t got = 0;
    do {
        got = read(report.read.get(), said, sizeof said);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof said)) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (said[0] == exec_step) {
            cannot_start(words.front(), said[1]);
        }
        errno = said[1];
        fail(steps[std::clamp(said[0], 0, exec_step)]);
    }
    return pid;
}

// The seccomp filter of a confined run on a pipe, written whole (far less
// than a pipe holds) before bubblewrap reads it.
Fd filter_on_a_pipe()
{
    const std::vector<sock_filter> rules = confining_filter();
    Pipe pipe = make_pipe();
    const auto size = static_cast<ssize_t>(rules.size() * sizeof(sock_filter));
    if (::write(pipe.write.get(), rules.data(), static_cast<std::size_t>(size)) != size) {
        fail("writing a sandbox's filter");
    }
    return std::move(pipe.read);
}

// The launcher's file: beside this program, as it is installed beside
// check-hand-ins, else where this build made it; none if neither has it,
// and then each confined run has a sandbox of its own.
const std::string& sandbox_launcher()
{
    static const std::string found = [] {
        std::error_code error;
        const std::filesystem::path beside =
            std::filesystem::path(harness::this_program()).parent_path() / "sandbox-launcher";
        if (std::filesystem::is_regular_file(beside, error)) {
            return beside.string();
        }
#ifdef SANDBOX_LAUNCHER
        if (std::filesystem::is_regular_file(SANDBOX_LAUNCHER, error)) {
            return std::string(SANDBOX_LAUNCHER);
        }
#endif
        return std::string();
    }();
    return found;
}

// What a message from the launcher's side of the socket brought.
struct Reply {
    enum class What { message, closed, nothing_yet } what = What::closed;
    launcher::Message message{};
    pid_t sender = 0; // by its credentials, in this process's numbers
};

// The next message on `socket`, waiting `timeout_ms` for it at most (-1:
// as long as it takes).
Reply receive_reply(int socket, int timeout_ms)
{
    Reply reply;
    pollfd readable{socket, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&readable, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        reply.what = Reply::What::nothing_yet;
        return reply;
    }
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(3 * sizeof(int))];
    iovec part{&reply.message, sizeof reply.message};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got = 0;
    do {
        got = recvmsg(socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EAGAIN) {
        reply.what = Reply::What::nothing_yet;
        return reply;
    }
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); got > 0 && item != nullptr; item = CMSG_NXTHDR(&header, item)) {
        if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_CREDENTIALS) {
            ucred sender{};
            std::memcpy(&sender, CMSG_DATA(item), sizeof sender);
            reply.sender = sender.pid;
        } else if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_RIGHTS) {
            // Never sent this way; closed all the same.
            for (std::size_t at = 0; at + sizeof(int) <= item->cmsg_len - CMSG_LEN(0); at += sizeof(int)) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(item) + at, sizeof fd);
                close(fd);
            }
        }
    }
    reply.what = got == static_cast<ssize_t>(sizeof reply.message) ? Reply::What::message : Reply::What::closed;
    return reply;
}

// Sends `message`, then `words`, with `streams` passed beside it (-1:
// none), then `program` (-1: none); false if the launcher has gone.
bool send_request(int socket, const launcher::Message& message, const std::string& words = {},
                  const int (&streams)[3] = {-1, -1, -1}, int program = -1)
{
    iovec parts[2] = {{const_cast<launcher::Message*>(&message), sizeof message},
                      {const_cast<char*>(words.data()), words.size()}};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = parts;
    header.msg_iovlen = words.empty() ? 1 : 2;
    int passed[4];
    std::size_t count = 0;
    for (const int fd : streams) {
        if (fd >= 0) {
            passed[count++] = fd;
        }
    }
    if (program >= 0) {
        passed[count++] = program;
    }
    if (count > 0) {
        header.msg_control = control;
        header.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(rights), passed, count * sizeof(int));
    }
    ssize_t sent = 0;
    do {
        sent = sendmsg(socket, &header, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(sizeof message + words.size());
}

// A sandbox that a test process keeps for its confined runs of one
// program: bubblewrap started once, with the launcher as its command, on
// the other end of `socket`. It ends with the thread that started it
// (bubblewrap ends it with its parent), so it is that thread's alone. Or
// one that the check made and handed to this test process (`bubblewrap`
// 0), which holds no program: each run's is passed to it.
class SharedSandbox {
public:
    SharedSandbox(std::string key, pid_t bubblewrap, Fd socket, Fd errors)
        : key_(std::move(key)), bubblewrap_(bubblewrap), socket_(std::move(socket)), errors_(std::move(errors))
    {
    }
    SharedSandbox(const SharedSandbox&) = delete;
    SharedSandbox& operator=(const SharedSandbox&) = delete;
    ~SharedSandbox() { end(); }

    const std::string& key() const { return key_; }
    int socket() const { return socket_.get(); }
    // Whether a run may be started in it: its launcher answered all so
    // far, in this process (a forked child has a copy of it, not its own)
    // and on the thread that it ends with.
    bool usable() const
    {
        return bubblewrap_ >= 0 && owner_ == getpid() && (handed() || thread_ == std::this_thread::get_id());
    }
    bool handed() const { return bubblewrap_ == 0; }

    // Ends it, all its runs' processes with it.
    void end() noexcept
    {
        socket_.reset();
        if (bubblewrap_ > 0 && owner_ == getpid()) {
            ::kill(bubblewrap_, SIGKILL);
            while (waitpid(bubblewrap_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        bubblewrap_ = -1;
    }

    // What bubblewrap said of why it could not start, once it has ended.
    std::string errors() const
    {
        std::string said;
        char buffer[4096];
        ssize_t got = 0;
        while (said.size() < 4096 && (got = read(errors_.get(), buffer, sizeof buffer)) > 0) {
            said.append(buffer, static_cast<std::size_t>(got));
        }
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) {
            said.pop_back();
        }
        return said;
    }

private:
    std::string key_;
    pid_t bubblewrap_;
    Fd socket_;
    Fd errors_;
    pid_t owner_ = getpid();
    std::thread::id thread_ = std::this_thread::get_id();
};

// This thread's sandboxes that no run holds now, the last used last, a
// few at most.
thread_local std::vector<std::unique_ptr<SharedSandbox>> idle_sandboxes;
constexpr std::size_t idle_sandboxes_kept = 4;

std::unique_ptr<SharedSandbox> take_idle_sandbox(const std::string& key)
{
    for (auto it = idle_sandboxes.rbegin(); it != idle_sandboxes.rend(); ++it) {
        if ((*it)->key() == key && (*it)->usable()) {
            std::unique_ptr<SharedSandbox> taken = std::move(*it);
            idle_sandboxes.erase(std::next(it).base());
            return taken;
        }
    }
    std::erase_if(idle_sandboxes, [](const std::unique_ptr<SharedSandbox>& kept) { return !kept->usable(); });
    return nullptr;
}

// The sandbox that the check handed this test process, while no run holds
// it; taken from its socket at the first run that may use it, whose
// launcher has said by then that it is ready, or says it at once.
constexpr int handed_ready_limit = 10000;
std::mutex handed_mutex;
std::unique_ptr<SharedSandbox> handed_idle;
int handed_socket = -1; // the socket taken last

// The sandbox handed to this test process on `socket`, if no run holds
// it. A socket that is not the one taken last is taken now, its
// launcher's ready read, and the one before is done with.
std::unique_ptr<SharedSandbox> take_handed_sandbox(int socket)
{
    const std::lock_guard lock(handed_mutex);
    if (socket != handed_socket) {
        handed_idle.reset();
        handed_socket = socket;
        // Taken only if it is a socket: a number that names another file of
        // this process's is not this one's to take, nor to close.
        struct stat file {};
        if (fstat(socket, &file) != 0 || !S_ISSOCK(file.st_mode) || fcntl(socket, F_SETFD, FD_CLOEXEC) != 0) {
            return nullptr;
        }
        auto handed = std::make_unique<SharedSandbox>("", 0, Fd(socket), Fd());
        const Reply ready = receive_reply(handed->socket(), handed_ready_limit);
        if (ready.what != Reply::What::message || ready.message.kind != launcher::Kind::ready) {
            return nullptr;
        }
        return handed;
    }
    if (handed_idle && handed_idle->usable()) {
        return std::move(handed_idle);
    }
    return nullptr;
}

void keep_idle(std::unique_ptr<SharedSandbox> sandbox)
{
    if (!sandbox->usable()) {
        return;
    }
    if (sandbox->handed()) {
        const std::lock_guard lock(handed_mutex);
        handed_idle = std::move(sandbox);
        return;
    }
    idle_sandboxes.push_back(std::move(sandbox));
    if (idle_sandboxes.size() > idle_sandboxes_kept) {
        idle_sandboxes.erase(idle_sandboxes.begin());
    }
}

// What tells one sandbox of a test process's from another: its words,
// and the program's file as it is now (a program built again at the same
// path is another program, to be copied in again).
std::string sandbox_key(const std::vector<std::string>& words, const std::string& program)
{
    std::string key;
    for (const std::string& word : words) {
        key += word;
        key += '\0';
    }
    struct stat file {};
    if (::stat(program.c_str(), &file) != 0) {
        fail(program.c_str());
    }
    for (const long long part : {static_cast<long long>(file.st_dev), static_cast<long long>(file.st_ino),
                                 static_cast<long long>(file.st_size), static_cast<long long>(file.st_mtim.tv_sec),
                                 static_cast<long long>(file.st_mtim.tv_nsec), static_cast<long long>(file.st_ctim.tv_sec),
                                 static_cast<long long>(file.st_ctim.tv_nsec)}) {
        key += std::to_string(part) + '\0';
    }
    return key;
}

// A sandbox of `policy` started now, its launcher its first process,
// returned once that is ready for a run; `program` is the program's file,
// where the policy copies it in (-1: none). Throws saying why `what`
// cannot start if it does not.
std::unique_ptr<SharedSandbox> start_sandbox(const sandbox::Policy& policy, std::string key, int program,
                                             const std::string& what)
{
    const std::vector<std::string> words = sandbox::bwrap_words(policy);
    const Fd launcher_file = open_or_fail(sandbox_launcher().c_str(), O_RDONLY);
    const Fd filter = filter_on_a_pipe();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        fail("socketpair");
    }
    Fd ours(ends[0]);
    const Fd theirs(ends[1]);
    const int on = 1;
    if (setsockopt(ours.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        fail("setsockopt");
    }
    const Fd nothing = open_or_fail("/dev/null", O_RDWR);
    Pipe errors = make_pipe();
    Starting starting{.confined = true,
                      .take_user = geteuid() == 0,
                      .user = static_cast<uid_t>(policy.user),
                      .own_session = false,
                      .file_limit = std::nullopt,
                      .bounds = {.output = 0, .processor = std::chrono::seconds{0}, .memory = 0, .processes = 0},
                      .process_limit = 0,
                      .group = nullptr};
    starting.passed[0] = {program, passed_descriptor};
    starting.passed[1] = {filter.get(), filter_descriptor};
    starting.passed[2] = {launcher_file.get(), launcher::file_descriptor};
    starting.passed[3] = {theirs.get(), launcher::socket_descriptor};
    const pid_t bubblewrap = fork_command(words, {nothing.get(), nothing.get(), errors.write.get()}, starting);
    errors.write.reset();
    auto sandbox = std::make_unique<SharedSandbox>(std::move(key), bubblewrap, std::move(ours), std::move(errors.read));
    if (const Reply ready = receive_reply(sandbox->socket(), -1);
        ready.what != Reply::What::message || ready.message.kind != launcher::Kind::ready) {
        sandbox->end();
        const std::string said = sandbox->errors();
        throw std::runtime_error("cannot start " + what + ": its sandbox did not start" +
                                 (said.empty() ? "" : ": " + said));
    }
    return sandbox;
}

// This thread's sandbox of `launch`'s program: one kept idle, else one
// started now (`fresh`), returned once its launcher is ready for a run.
std::unique_ptr<SharedSandbox> shared_sandbox(const Launch& launch, bool& fresh)
{
    const sandbox::Policy policy = sandbox::launcher_policy(
        *launch.confinement, sandbox::system_folders(), launch.program, path_in_sandbox(launch.program),
        {.seccomp = filter_descriptor, .program = passed_descriptor});
    std::string key = sandbox_key(sandbox::bwrap_words(policy), launch.program);
    fresh = false;
    if (std::unique_ptr<SharedSandbox> idle = take_idle_sandbox(key)) {
        return idle;
    }
    fresh = true;
    const Fd program = policy.program ? open_or_fail(launch.program.c_str(), O_RDONLY) : Fd();
    return start_sandbox(policy, std::move(key), program.get(), launch.program);
}

// A run that the launcher of a test process's sandbox started: its end is
// what the launcher says of it, once every process it started is gone
// (the launcher ends them); the harness reads the run's streams itself.
// Where the launcher goes without saying (a run ended it), or does not
// answer a kill, the run is taken as killed and its sandbox is ended.
class LaunchedRun : public Child {
public:
    LaunchedRun(std::unique_ptr<SharedSandbox> sandbox, pid_t pid, std::unique_ptr<cgroup::Group> group)
        : sandbox_(std::move(sandbox)), pid_(pid), ended_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))),
          group_(std::move(group))
    {
    }
    ~LaunchedRun() override
    {
        kill();
        if (sandbox_) {
            keep_idle(std::move(sandbox_));
        }
    }

    // Puts the run's process in its group, then lets it start the
    // program; throws as spawn() does if it cannot.
    void begin(const std::string& program)
    {
        if (group_ && !group_->admit(pid_)) {
            const int error = errno;
            kill();
            errno = error;
            fail("joining the run's cgroup");
        }
        launcher::Message go{};
        go.kind = launcher::Kind::go;
        if (!send_request(sandbox_->socket(), go)) {
            lost();
            throw std::runtime_error("cannot start " + program + ": its sandbox's launcher has gone");
        }
        const Reply told = receive_reply(sandbox_->socket(), -1);
        if (told.what != Reply::What::message) {
            lost();
            throw std::runtime_error("cannot start " + program + ": its sandbox's launcher has gone");
        }
        if (told.message.kind == launcher::Kind::cannot_start) {
            wait_for_end(-1);
            status_ = 127;
            if (told.message.step == launcher::Step::exec) {
                cannot_start(program, told.message.error);
            }
            static constexpr const char* steps[] = {"setpgid", "signal", "setrlimit", "dup2"};
            errno = told.message.error;
            fail(steps[std::clamp(told.message.step, 0, 3)]);
        }
    }

    // Once the run's own process has ended, the launcher's word follows at
    // once (it only ends what that process left, and says so): that is
    // waited for, rather than looked for again a moment later.
    std::optional<int> status() override
    {
        if (!status_ && sandbox_) {
            const bool ended = !running();
            if (!wait_for_end(ended ? launcher_answer_limit : 0) && ended) {
                lost();
            }
        }
        return status_;
    }

    bool waits_for_input() const override { return !status_ && running() && reads_its_input(pid_, std::nullopt); }
    bool shows_reads() const override { return true; }
    std::optional<unsigned long long> bytes_read() const override
    {
        return status_ || !running() ? std::nullopt : bytes_read_by(pid_);
    }

    // SIGXCPU ended it, as with a sandbox of its own.
    bool used_up_processor() const override { return status_ == 128 + SIGXCPU; }
    bool used_up_memory() const override { return group_ && group_->ran_out_of_memory(); }
    bool reached_its_memory() const override { return group_ && group_->reached_its_memory(); }

    void kill() override
    {
        if (status()) {
            return;
        }
        // Asked of the launcher, which ends all that the run started; and
        // its own process and group ended here too, should the launcher
        // not answer.
        launcher::Message end{};
        end.kind = launcher::Kind::kill;
        const bool asked = send_request(sandbox_->socket(), end);
        if (ended_.get() >= 0) {
            syscall(SYS_pidfd_send_signal, ended_.get(), SIGKILL, nullptr, 0);
        }
        if (group_) {
            group_->remove();
        }
        if (!asked || !wait_for_end(launcher_answer_limit)) {
            lost();
        }
        status_ = killed_status;
    }

private:
    // Far longer than a launcher takes to end a run's processes and say
    // so; one that does not answer by then is stopped, and so is its
    // sandbox.
    static constexpr int launcher_answer_limit = 10000;

    // Whether the run's own process is still there, as far as this can tell.
    bool running() const
    {
        if (ended_.get() < 0) {
            return true;
        }
        pollfd gone{ended_.get(), POLLIN, 0};
        return poll(&gone, 1, 0) == 0;
    }

    // Waits up to `timeout_ms` (-1: as long as it takes) for the
    // launcher's word that the run is over; true once it has said so.
    bool wait_for_end(int timeout_ms)
    {
        for (;;) {
            const Reply told = receive_reply(sandbox_->socket(), timeout_ms);
            if (told.what == Reply::What::nothing_yet) {
                return false;
            }
            if (told.what == Reply::What::closed) {
                lost();
                return true;
            }
            if (told.message.kind == launcher::Kind::ended) {
                const int raw = told.message.status;
                if (!status_) {
                    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                }
                if (group_) {
                    group_->remove(); // empty by now
                }
                return true;
            }
        }
    }

    // The launcher has gone, or does not answer: the run is taken as
    // killed, and what it started is ended with its sandbox.
    void lost()
    {
        if (ended_.get() >= 0) {
            syscall(SYS_pidfd_send_signal, ended_.get(), SIGKILL, nullptr, 0);
        }
        sandbox_->end();
        sandbox_.reset();
        if (group_) {
            group_->remove();
        }
        if (!status_) {
            status_ = killed_status;
        }
    }

    std::unique_ptr<SharedSandbox> sandbox_;
    pid_t pid_;
    Fd ended_; // a pidfd of the run's own process, which the launcher reaps
    std::unique_ptr<cgroup::Group> group_;
    std::optional<int> status_;
};

// Starts a native program's confined run through the launcher of its
// sandbox: the one the check handed this test process, if no run holds it,
// else this thread's for that program, started first if this thread has
// none for it yet. Its limits and words are those a sandbox of its own
// would have.
std::unique_ptr<Child> start_in_shared_sandbox(const Launch& launch, const int (&standard)[3], bool own_session,
                                               std::optional<std::size_t> file_limit)
{
    const sandbox::Policy alone = confining_policy(launch, file_limit);
    launcher::Message start{};
    start.kind = launcher::Kind::start;
    start.processor_seconds = alone.limits.processor_seconds;
    start.memory = alone.limits.memory;
    // The launcher is the sandbox's first process, counted as bubblewrap's
    // own would be.
    start.processes = alone.limits.processes;
    start.file = alone.limits.file;
    start.own_session = own_session ? 1 : 0;
    for (int stream = 0; stream < 3; ++stream) {
        start.streams |= standard[stream] >= 0 ? launcher::stream_passed(stream) : 0;
    }
    std::string words;
    for (const std::string& word : alone.command) {
        words += word;
        words += '\0';
    }
    // With, where the sandbox holds no program, where it goes.
    if (sizeof start + words.size() + path_in_sandbox(launch.program).size() + 1 > launcher::largest_packet) {
        throw std::runtime_error("cannot start " + launch.program + ": its words are too long");
    }
    // A sandbox kept idle may have ended meanwhile, or found that what its
    // last run left cannot be taken away: the run then starts in another.
    for (;;) {
        bool fresh = false;
        std::unique_ptr<SharedSandbox> sandbox;
        if (launch.confinement->sandbox_socket >= 0) {
            sandbox = take_handed_sandbox(launch.confinement->sandbox_socket);
        }
        if (!sandbox) {
            sandbox = shared_sandbox(launch, fresh);
        }
        // A handed sandbox holds no program: the launcher writes the run's
        // where it would be in a sandbox of its own (the first word sent),
        // from its file passed beside.
        const Fd program = sandbox->handed() ? open_or_fail(launch.program.c_str(), O_RDONLY) : Fd();
        start.program_passed = program.get() >= 0 ? 1 : 0;
        std::unique_ptr<cgroup::Group> group = cgroup::run_group(launch.confinement->cgroups, launch.bounds);
        Reply child;
        const std::string sent = program.get() >= 0 ? path_in_sandbox(launch.program) + '\0' + words : words;
        if (send_request(sandbox->socket(), start, sent, standard, program.get())) {
            child = receive_reply(sandbox->socket(), -1);
        }
        if (child.what != Reply::What::message || child.message.kind != launcher::Kind::child || child.sender <= 0) {
            if (fresh) {
                sandbox->end();
                const std::string said = sandbox->errors();
                throw std::runtime_error("cannot start " + launch.program + ": its sandbox's launcher has gone" +
                                         (said.empty() ? "" : ": " + said));
            }
            continue;
        }
        auto run = std::make_unique<LaunchedRun>(std::move(sandbox), child.sender, std::move(group));
        run->begin(launch.program);
        return run;
    }
}

// Starts the command with the given descriptors as its standard input,
// output and error (-1: leave that one closed), in a process group of its
// own so that a launcher's children can be ended along with it, or in a
// session of its own on a terminal, held to the bounds: its processor time
// (SIGXCPU past it, then SIGKILL a second later), its address space and
// the processes it may start, and with output to a file that may hold
// only `file_limit` bytes, a write past them fails with EFBIG instead of
// ending the command with SIGXFSZ. Unconfined, it sets those limits itself
// (the processes beyond those its user has already; root is not held to
// that); confined, the limiter does inside the sandbox, and it first takes
// the confinement's user if the harness runs as root. A native program's
// confined run is started by the launcher of the test process's sandbox
// (see SharedSandbox), unless its confinement asks for a sandbox of its
// own. A child's own settings are more than posix_spawn can make, so this
// forks; it returns once the command runs, or with the reason it could not.
std::unique_ptr<Child> spawn(const Launch& launch, const int (&standard)[3], bool own_session,
                             std::optional<std::size_t> file_limit = std::nullopt, int program_error = -1,
                             std::optional<Identity> wine_input = std::nullopt, int inherited = -1)
{
    ignore_sigpipe();
    const bool confined = launch.confinement != nullptr;
    if (confined && launch.wine == nullptr && !launch.confinement->own_sandbox && !sandbox_launcher().empty()) {
        return start_in_shared_sandbox(launch, standard, own_session, file_limit);
    }
    const std::optional<sandbox::Policy> policy =
        confined ? std::optional(confining_policy(launch, file_limit)) : std::nullopt;
    const std::vector<std::string> words = policy ? sandbox::bwrap_words(*policy) : launch.words;
    // The program that the sandbox copies in, open before the fork.
    Fd passed;
    if (policy && policy->program) {
        passed = open_or_fail(launch.program.c_str(), O_RDONLY);
    } else if (program_error >= 0) {
        // Under Wine, the program's standard error, which the console host
        // opens again as its descriptor 3: the sandbox's user must be
        // allowed to.
        passed = Fd(fcntl(program_error, F_DUPFD_CLOEXEC, 0));
        if (passed.get() < 0 || (geteuid() == 0 && policy && fchown(passed.get(), policy->user, policy->user) != 0)) {
            fail("the standard error of a run under Wine");
        }
    }
    const Fd filter = confined ? filter_on_a_pipe() : Fd();
    const Bounds& bounds = launch.bounds;
    Starting starting{.confined = confined,
                      .take_user = confined && geteuid() == 0,
                      .user = static_cast<uid_t>(policy ? policy->user : 0),
                      .own_session = own_session,
                      .file_limit = file_limit,
                      .bounds = bounds,
                      .process_limit = confined || bounds.processes == 0 ? 0 : bounds.processes + processes_of_this_user()};
    starting.passed[0] = {passed.get(), passed_descriptor};
    starting.passed[1] = {filter.get(), filter_descriptor};
    if (!confined && inherited >= 0) {
        starting.passed[0] = {inherited, passed_descriptor};
    }
    std::unique_ptr<cgroup::Group> group = confined ? cgroup::run_group(launch.confinement->cgroups, bounds) : nullptr;
    starting.group = group.get();
    const pid_t pid = fork_command(words, standard, starting);
    return std::make_unique<Process>(pid, std::move(group), launch.wine != nullptr, wine_input);
}
// A pseudo-terminal of the usual size that neither echoes the typing nor
// rewrites line ends, so that what is read from it is exactly what the
// program wrote. Neither side is made anyone's controlling terminal: closing
// the master side sends no SIGHUP, and makes each later write fail with EIO.
struct Terminal {
    Fd master;
    Fd slave;
};

constexpr winsize terminal_size{24, 80, 0, 0};

Terminal open_terminal()
{
    Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.get() < 0 || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
        fail("pseudo-terminal");
    }
    Fd slave = open_or_fail(ptsname(master.get()), O_RDWR | O_NOCTTY);
    termios settings{};
    if (tcgetattr(slave.get(), &settings) != 0) {
        fail("tcgetattr");
    }
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(slave.get(), TCSANOW, &settings) != 0 || ioctl(slave.get(), TIOCSWINSZ, &terminal_size) != 0) {
        fail("pseudo-terminal settings");
    }
    return {std::move(master), std::move(slave)};
}

// A Windows program under Wine, behind the console host: on pipes, or on
// a console that the host holds and speaks for on its own streams. The
// program's standard error is the host's descriptor 3; the host's own, on
// which Wine writes its words about the program (a crash's), goes nowhere.
// Output that takes only so many bytes is a pipe whose reader goes then,
// as on Windows.
Started start_under_wine(const Launch& launch, const Run& how, bool on_console)
{
    Launch host = launch;
    host.words = {launch.wine->loader, wine_host_inside, std::to_string(launch.bounds.processor.count())};
    if (!on_console) {
        host.words.push_back("--pipes");
        // A closed descriptor's number may be another file's by the time
        // the host runs: the host is told that the stream is none.
        if (how.stdin_as == Input::closed) {
            host.words.push_back("--input-closed");
        }
        if (how.stdout_as == Output::closed) {
            host.words.push_back("--output-closed");
        }
    }
    host.words.push_back("--error-on-3");
    host.words.insert(host.words.end(), launch.words.begin(), launch.words.end());

    Started started;
    Fd child_in;
    Fd child_out;
    if (on_console) {
        Pipe requests = make_pipe();
        Pipe replies = make_pipe();
        child_in = std::move(requests.read);
        started.in = std::make_unique<FdSink>(std::move(requests.write), false);
        child_out = std::move(replies.write);
        started.out = std::make_unique<FdSource>(std::move(replies.read));
    } else {
        // A closed stream is /dev/null to the host, which gives the
        // program none (see its words above).
        if (how.stdin_as == Input::directory) {
            child_in = open_or_fail("/", O_RDONLY | O_DIRECTORY);
        } else if (how.stdin_as == Input::closed) {
            child_in = open_or_fail("/dev/null", O_RDONLY);
        } else {
            Pipe in = make_pipe();
            child_in = std::move(in.read);
            started.in = std::make_unique<FdSink>(std::move(in.write), false);
        }
        if (how.stdout_as == Output::full) {
            child_out = open_or_fail("/dev/full", O_WRONLY);
        } else if (how.stdout_as == Output::gone) {
            child_out = make_pipe().write;
        } else if (how.stdout_as == Output::closed) {
            child_out = open_or_fail("/dev/null", O_WRONLY);
        } else {
            Pipe out = make_pipe();
            child_out = std::move(out.write);
            if (how.stdout_as == Output::captured || (how.stdout_as == Output::limited && how.output_limit > 0)) {
                started.out = std::make_unique<FdSource>(std::move(out.read));
            }
        }
    }
    const Fd nowhere = open_or_fail("/dev/null", O_WRONLY);
    Pipe err = make_pipe();
    started.err = std::make_unique<FdSource>(std::move(err.read));
    const int standard[3] = {child_in.get(), child_out.get(), nowhere.get()};
    // On pipes, the program's input is the host's, whose reads show: the
    // pipe it is. (On a console the host reads the harness's requests.)
    std::optional<Identity> input;
    struct stat piped {};
    if (!on_console && started.in && fstat(child_in.get(), &piped) == 0) {
        input = Identity{piped.st_dev, piped.st_ino};
    }
    started.child = spawn(host, standard, false, std::nullopt, err.write.get(), input);
    return started;
}

} // namespace

Started start(const Launch& launch, const Run& how)
{
    if (launch.wine != nullptr) {
        return start_under_wine(launch, how, false);
    }
    Started started;
    Fd child_in;
    if (how.stdin_as == Input::directory) {
        child_in = open_or_fail("/", O_RDONLY | O_DIRECTORY);
    } else if (how.stdin_as != Input::closed) {
        Pipe in = make_pipe();
        child_in = std::move(in.read);
        started.in = std::make_unique<FdSink>(std::move(in.write), false);
    }

    Fd child_out;
    switch (how.stdout_as) {
    case Output::captured: {
        Pipe out = make_pipe();
        child_out = std::move(out.write);
        started.out = std::make_unique<FdSource>(std::move(out.read));
        break;
    }
    case Output::full:
        child_out = open_or_fail("/dev/full", O_WRONLY);
        break;
    case Output::gone:
        child_out = make_pipe().write;
        break;
    case Output::limited: {
        std::string name = std::filesystem::temp_directory_path() / "program-output-XXXXXX";
        Fd file(mkostemp(name.data(), O_CLOEXEC));
        if (file.get() < 0) {
            fail("output file");
        }
        unlink(name.c_str());
        child_out = Fd(fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
        if (child_out.get() < 0) {
            fail("fcntl");
        }
        started.out_file = std::make_unique<FileSource>(std::move(file));
        break;
    }
    case Output::terminal_closed: {
        Terminal terminal = open_terminal();
        child_out = std::move(terminal.slave);
        if (how.output_limit > 0) { // else it has gone before the program starts
            started.out = std::make_unique<FdSource>(std::move(terminal.master));
        }
        break;
    }
    case Output::closed:
        break;
    }

    Pipe err = make_pipe();
    started.err = std::make_unique<FdSource>(std::move(err.read));
    const int standard[3] = {child_in.get(), child_out.get(), err.write.get()};
    started.child = spawn(launch, standard, false,
                          how.stdout_as == Output::limited ? std::optional(how.output_limit) : std::nullopt, -1,
                          std::nullopt, how.passed);
    return started;
}

std::string path_in_sandbox(const std::string& host_path)
{
    if (host_path.starts_with("/usr/")) {
        return host_path;
    }
    return "/run/program/" + std::filesystem::path(host_path).filename().string();
}

std::vector<std::string> confined_environment(const std::string&)
{
    return {};
}

} // namespace harness::backend

namespace harness::sandbox {

std::vector<std::string> confined_words(const Context& context, const std::string& program,
                                        const std::vector<std::string>& args)
{
    const backend::Launch launch = backend::launch(context, program, args, true, nullptr);
    return bwrap_words(backend::confining_policy(launch, std::nullopt));
}

std::string filter_program()
{
    const std::vector<sock_filter> rules = backend::confining_filter();
    return {reinterpret_cast<const char*>(rules.data()), rules.size() * sizeof(sock_filter)};
}

struct SandboxForTestProcesses::Held {
    std::unique_ptr<backend::SharedSandbox> sandbox;
};

SandboxForTestProcesses::SandboxForTestProcesses(const Confinement& confinement) : held_(std::make_unique<Held>())
{
    if (backend::sandbox_launcher().empty()) {
        throw std::runtime_error("cannot start a sandbox for test processes: no sandbox-launcher beside this program");
    }
    const Policy policy = test_processes_policy(confinement, system_folders(), backend::filter_descriptor);
    held_->sandbox = backend::start_sandbox(policy, "", -1, "a sandbox for test processes");
}

SandboxForTestProcesses::~SandboxForTestProcesses() = default;

int SandboxForTestProcesses::hand_over()
{
    if (!held_->sandbox || !held_->sandbox->usable()) {
        return -1;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        backend::fail("socketpair");
    }
    backend::Fd client(ends[0]);
    const backend::Fd launchers(ends[1]);
    const int on = 1;
    if (setsockopt(client.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        backend::fail("setsockopt");
    }
    launcher::Message handed{};
    handed.kind = launcher::Kind::client;
    if (!backend::send_request(held_->sandbox->socket(), handed, {}, {launchers.get(), -1, -1})) {
        held_->sandbox->end();
        return -1;
    }
    return client.release();
}

} // namespace harness::sandbox

namespace harness {

std::optional<std::string> environment_variable(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

} // namespace harness

namespace harness::backend {

void wait_for_output(const std::vector<Source*>& sources, Clock::time_point until)
{
    std::vector<pollfd> watched;
    for (const Source* source : sources) {
        if (source != nullptr && source->waitable() >= 0) {
            watched.push_back({source->waitable(), POLLIN, 0});
        }
    }
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    if (poll(watched.data(), watched.size(), static_cast<int>(std::max<long long>(0, left))) < 0 && errno != EINTR) {
        fail("poll");
    }
}

Started start_on_terminal(const Launch& launch)
{
    if (launch.wine != nullptr) {
        return start_under_wine(launch, {}, true);
    }
    Terminal terminal = open_terminal();
    Started started;
    Pipe err = make_pipe();
    started.err = std::make_unique<FdSource>(std::move(err.read));
    started.child = spawn(launch, {terminal.slave.get(), terminal.slave.get(), err.write.get()}, true);
    Fd typing(fcntl(terminal.master.get(), F_DUPFD_CLOEXEC, 0));
    if (typing.get() < 0) {
        fail("fcntl");
    }
    started.in = std::make_unique<FdSink>(std::move(typing), true);
    started.out = std::make_unique<FdSource>(std::move(terminal.master));
    return started;
}

std::size_t terminal_width()
{
    return terminal_size.ws_col;
}

} // namespace harness::backend

namespace harness {

std::string unsupported(const Context& context, const Run& how)
{
    if (context.wine && how.stdout_as == Output::terminal_closed) {
        return "a console cannot go away under a program that writes to it";
    }
    return "";
}

bool on_wine(const Context& context)
{
    return context.wine.has_value();
}

std::string this_program()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw std::runtime_error("cannot tell the path of this program: " + error.message());
    }
    return self.string();
}

} // namespace harness
