// The POSIX backend: programs run as child processes, on pipes, files or a
// pseudo-terminal.
#include "program_run.hpp"

#include "backend.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace harness {
namespace {

using backend::Clock;
using backend::time_limit;

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void make_pipe(int (&ends)[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0) {
        fail("pipe");
    }
}

void close_fd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Starts the command with the given descriptors as its standard input,
// output and error (-1: leave that one closed), in a process group of its own
// so that a launcher's children can be ended along with it. A `file_limit`, if
// given, caps the size of any file the command writes, and a write past it fails
// with EFBIG instead of ending the command with SIGXFSZ.
pid_t spawn(const std::vector<std::string>& words, const int (&standard)[3], bool own_session,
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
    return pid;
}

// Reads what is ready on `fd` into `into`; false once the writer is gone.
bool drain(int fd, std::string& into)
{
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    // A terminal's master side reports EIO once the program has let it go.
    return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// Reads both streams until each is closed, `enough` says stop, or the
// deadline passes. Returns false on the deadline.
template <typename Enough>
bool collect(int& out_fd, std::string& out, int& err_fd, std::string& err, Clock::time_point deadline,
             Enough enough)
{
    while ((out_fd >= 0 || err_fd >= 0) && !enough()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd watched[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        if (poll(watched, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            fail("poll");
        }
        if (watched[0].revents != 0 && !drain(out_fd, out)) {
            close_fd(out_fd);
        }
        if (watched[1].revents != 0 && !drain(err_fd, err)) {
            close_fd(err_fd);
        }
    }
    return true;
}

// Waits for the program to end, killing its process group at the deadline.
int wait_for(pid_t pid, Clock::time_point deadline, bool& timed_out)
{
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            timed_out = true;
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void write_all(int fd, std::string_view text)
{
    // A program that ends before reading all its input must not end the
    // harness with SIGPIPE; the programs get the default back in spawn().
    std::signal(SIGPIPE, SIG_IGN);
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // the program has stopped reading: what it missed is its own business
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

} // namespace

Outcome run(std::string_view program, const Run& how)
{
    const auto deadline = Clock::now() + time_limit;
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (how.stdin_as == Input::directory) {
        in[0] = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (in[0] < 0) {
            fail("/");
        }
    } else if (how.stdin_as != Input::closed) {
        make_pipe(in);
    }
    int file = -1; // the limited output file, read back after the run
    if (how.stdout_as == Output::captured) {
        make_pipe(out);
    } else if (how.stdout_as == Output::full) {
        out[1] = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (out[1] < 0) {
            fail("/dev/full");
        }
    } else if (how.stdout_as == Output::gone) {
        make_pipe(out);
        close_fd(out[0]);
    } else if (how.stdout_as == Output::limited) {
        std::string name = std::filesystem::temp_directory_path() / "program-output-XXXXXX";
        file = mkostemp(name.data(), O_CLOEXEC);
        if (file < 0) {
            fail("output file");
        }
        unlink(name.c_str());
        out[1] = fcntl(file, F_DUPFD_CLOEXEC, 0);
    }
    make_pipe(err);

    const std::size_t* file_limit = how.stdout_as == Output::limited ? &how.output_limit : nullptr;
    const pid_t pid = spawn(backend::command_line(program, how.args), {in[0], out[1], err[1]}, false, file_limit);
    close_fd(in[0]);
    close_fd(out[1]);
    close_fd(err[1]);
    if (how.stdin_as == Input::bytes) {
        write_all(in[1], how.input);
        close_fd(in[1]);
    }

    Outcome outcome;
    outcome.timed_out = !collect(out[0], outcome.out, err[0], outcome.err, deadline, [] { return false; });
    outcome.status = wait_for(pid, deadline, outcome.timed_out);
    if (file >= 0) {
        lseek(file, 0, SEEK_SET);
        while (drain(file, outcome.out)) {
        }
        close_fd(file);
    }
    close_fd(in[1]);
    close_fd(out[0]);
    close_fd(err[0]);
    return outcome;
}

std::string unsupported(const Run&)
{
    return "";
}

struct Dialogue::Session {
    int pid = -1;
    int to_program = -1;
    int from_program = -1;
    int errors = -1;
    bool terminal = false;
    std::string out;
    std::string err;
    Clock::time_point deadline;
};

Dialogue::Dialogue(std::string_view program, Over over) : session_(std::make_unique<Session>())
{
    Session& s = *session_;
    s.terminal = over == Over::terminal;
    s.deadline = Clock::now() + time_limit;
    int err[2];
    make_pipe(err);
    s.errors = err[0];
    const std::vector<std::string> words = backend::command_line(program, {});
    if (s.terminal) {
        // A terminal that neither echoes the typing nor rewrites line ends,
        // so that what is read from it is exactly what the program wrote.
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            fail("pseudo-terminal");
        }
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios settings{};
        if (slave < 0 || tcgetattr(slave, &settings) != 0) {
            fail("pseudo-terminal");
        }
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(slave, TCSANOW, &settings);
        s.pid = spawn(words, {slave, slave, err[1]}, true);
        close(slave);
        s.to_program = master;
        s.from_program = master;
    } else {
        int in[2];
        int out[2];
        make_pipe(in);
        make_pipe(out);
        s.pid = spawn(words, {in[0], out[1], err[1]}, false);
        close(in[0]);
        close(out[1]);
        s.to_program = in[1];
        s.from_program = out[0];
    }
    close(err[1]);
}

Dialogue::~Dialogue()
{
    Session& s = *session_;
    if (s.pid > 0) {
        kill(-s.pid, SIGKILL);
        waitpid(s.pid, nullptr, 0);
    }
    if (s.to_program != s.from_program) {
        close_fd(s.to_program);
    }
    close_fd(s.from_program);
    close_fd(s.errors);
}

std::string Dialogue::as_shown(std::string_view written) const
{
    return lines(written);
}

std::string Dialogue::shown_once(std::string_view expected)
{
    Session& s = *session_;
    collect(s.from_program, s.out, s.errors, s.err, s.deadline, [&] { return s.out.size() >= expected.size(); });
    // A program that waits for its answer writes nothing more meanwhile: give
    // anything it wrongly writes ahead of the read a moment to show up.
    const auto settled = std::min(s.deadline, Clock::now() + std::chrono::milliseconds(50));
    collect(s.from_program, s.out, s.errors, s.err, settled, [] { return false; });
    return s.out;
}

void Dialogue::type(std::string_view text)
{
    write_all(session_->to_program, text);
}

Outcome Dialogue::finish()
{
    Session& s = *session_;
    if (s.terminal) {
        type("\x04"); // end of file, as Ctrl-D at the start of a line
    } else {
        close_fd(s.to_program);
    }
    Outcome outcome;
    outcome.timed_out = !collect(s.from_program, s.out, s.errors, s.err, s.deadline, [] { return false; });
    outcome.status = wait_for(s.pid, s.deadline, outcome.timed_out);
    s.pid = -1;
    outcome.out = s.out;
    outcome.err = s.err;
    return outcome;
}

} // namespace harness
