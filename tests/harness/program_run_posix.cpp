// The POSIX backend: programs run as child processes, on pipes, files or a
// pseudo-terminal.
#include "backend.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
    int fd() const { return fd_.get(); }

    bool read_ready(std::string& into) override
    {
        for (;;) {
            char buffer[65536];
            const ssize_t got = read(fd_.get(), buffer, sizeof buffer);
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
    }

private:
    Fd fd_;
};

// Reads a file that the program wrote, from its start.
class FileSource : public Source {
public:
    explicit FileSource(Fd fd) : fd_(std::move(fd)) {}

    bool read_ready(std::string& into) override
    {
        char buffer[65536];
        const ssize_t got = pread(fd_.get(), buffer, sizeof buffer, offset_);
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

// Writes to a pipe, or types on a terminal, where `end_of_file` is the
// character that ends the input (Ctrl-D at the start of a line).
class FdSink : public Sink {
public:
    FdSink(Fd fd, bool terminal) : fd_(std::move(fd)), terminal_(terminal) {}

    void write(std::string_view text) override
    {
        // A program that ends before reading all its input must not end the
        // harness with SIGPIPE; the programs get the default back in spawn().
        std::signal(SIGPIPE, SIG_IGN);
        while (!text.empty()) {
            const ssize_t put = ::write(fd_.get(), text.data(), text.size());
            if (put < 0 && errno == EAGAIN) {
                // A terminal, whose reading end shares the non-blocking mode.
                pollfd writable{fd_.get(), POLLOUT, 0};
                poll(&writable, 1, -1);
                continue;
            }
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return; // the program has stopped reading
            }
            text.remove_prefix(static_cast<std::size_t>(put));
        }
    }

    void end() override
    {
        if (terminal_) {
            write("\x04");
        } else {
            fd_.reset();
        }
    }

private:
    Fd fd_;
    bool terminal_;
};

class Process : public Child {
public:
    explicit Process(pid_t pid) : pid_(pid) {}
    ~Process() override { kill(); }

    std::optional<int> status() override
    {
        if (!status_) {
            int raw = 0;
            const pid_t got = waitpid(pid_, &raw, WNOHANG);
            if (got < 0) {
                fail("waitpid");
            }
            if (got == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            }
        }
        return status_;
    }

    void kill() override
    {
        // Its process group, launcher and all; once it has been waited for,
        // its number may belong to another process, which is left alone.
        if (!status_) {
            ::kill(-pid_, SIGKILL);
            int raw = 0;
            waitpid(pid_, &raw, 0);
            status_ = killed_status;
        }
    }

private:
    pid_t pid_;
    std::optional<int> status_;
};

// Starts the command with the given descriptors as its standard input,
// output and error (-1: leave that one closed), in a process group of its
// own so that a launcher's children can be ended along with it, or in a
// session of its own on a terminal. A `file_limit`, if given, caps the size
// of any file the command writes, and a write past it fails with EFBIG
// instead of ending the command with SIGXFSZ.
std::unique_ptr<Child> spawn(const std::vector<std::string>& words, const int (&standard)[3], bool own_session,
                             const std::size_t* file_limit = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        if (own_session) {
            setsid();
        } else {
            setpgid(0, 0);
        }
        std::signal(SIGPIPE, SIG_DFL);
        if (file_limit != nullptr) {
            const rlimit limit{*file_limit, *file_limit};
            std::signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        for (int fd = 0; fd < 3; ++fd) {
            if (standard[fd] < 0) {
                close(fd);
            } else if (dup2(standard[fd], fd) < 0) {
                _exit(126);
            }
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return std::make_unique<Process>(pid);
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

} // namespace

Started start(const std::vector<std::string>& words, const Run& how)
{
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
    const std::size_t* file_limit = how.stdout_as == Output::limited ? &how.output_limit : nullptr;
    started.child = spawn(words, {child_in.get(), child_out.get(), err.write.get()}, false, file_limit);
    return started;
}

void wait_for_output(const std::vector<Source*>& sources, Clock::time_point until)
{
    std::vector<pollfd> watched;
    for (Source* source : sources) {
        if (const auto* fd_source = dynamic_cast<FdSource*>(source)) {
            watched.push_back({fd_source->fd(), POLLIN, 0});
        }
    }
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    if (poll(watched.data(), watched.size(), static_cast<int>(std::max<long long>(0, left))) < 0 && errno != EINTR) {
        fail("poll");
    }
}

std::unique_ptr<Session> terminal_session(const std::vector<std::string>& words)
{
    Terminal terminal = open_terminal();
    Started started;
    Pipe err = make_pipe();
    started.err = std::make_unique<FdSource>(std::move(err.read));
    started.child = spawn(words, {terminal.slave.get(), terminal.slave.get(), err.write.get()}, true);
    Fd typing(fcntl(terminal.master.get(), F_DUPFD_CLOEXEC, 0));
    started.in = std::make_unique<FdSink>(std::move(typing), true);
    started.out = std::make_unique<FdSource>(std::move(terminal.master));
    return std::make_unique<StreamSession>(std::move(started), terminal_size.ws_col);
}

} // namespace harness::backend

namespace harness {

std::string unsupported(const Run&)
{
    return "";
}

} // namespace harness
