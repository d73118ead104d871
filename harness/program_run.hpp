// Runs a built program the way a user or a script would: with given bytes on
// standard input, on pipes or on a terminal, and captures what it writes.
// One interface and one core, over two backends: POSIX processes and
// pseudo-terminals, or Win32 processes and a real console. Every call takes
// the run's context as a value: which programs, behind what, held to which
// bounds and how confined; nothing here reads the environment.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

namespace backend {
class Session;
class Scratch;
}

// The C runtime whose formatted input and output the programs under test
// use, where their texts differ: glibc's, MinGW-w64's own, or Microsoft's
// Universal C Runtime, which Visual Studio links.
enum class Runtime { glibc, mingw, ucrt };

// What every run of a program is held to. Zero: no bound.
struct Bounds {
    std::size_t output = std::size_t{1} << 20;     // bytes of each stream that the harness keeps
    std::chrono::seconds processor{2};              // of each process
    std::size_t memory = std::size_t{1} << 30;     // bytes of address space of each process
    unsigned processes = 64;                        // at once, the program's own included
};

// How a confined run is shut in, as a check of hand-ins runs each one.
// On Linux: in bubblewrap, as a user with no privilege where the harness
// runs as root, with the system's own folders read-only, the program copied
// in read-only, a scratch folder and /dev/shm of bounded size that vanish
// with it, no network, no other process, no terminal, an environment of its
// own and its limits set inside its own user namespace, so that they hold
// for it alone. On Windows: a job and a scratch working folder.
struct Confinement {
    bool on = false;
    std::string bwrap = "bwrap";          // Linux: bubblewrap
    std::string limiter = "prlimit";     // Linux: util-linux's, run first inside
    unsigned user = 65534;                // Linux, as root: the user and group a run takes
    std::size_t scratch = std::size_t{64} << 20; // bytes its scratch folder, and /dev/shm, may hold
    std::size_t file = std::size_t{16} << 20;    // bytes of the largest file it may write
    bool devices = true;                  // Linux: the usual devices; else /dev/null alone (a compile)
    // Besides the system's folders: folders of the host that it sees, each
    // at its own path inside, read-only unless said (a compile's output).
    struct Folder {
        std::string host;
        std::string inside;
        bool writable = false;
    };
    std::vector<Folder> folders{};
    std::vector<std::pair<std::string, std::string>> environment{}; // beyond the fixed one
    // Linux: a folder of the host seen through an overlay whose writes
    // vanish with the sandbox (a Wine prefix), at `inside`; none if empty.
    std::string overlay{};
    std::string overlay_inside{};
    std::string scratch_under{};          // Windows: where its scratch folder is made
    std::string working_folder{};         // Linux: its working folder inside; /tmp if empty
    // Linux: the folders of the cgroup (one of v2, or v1's memory and pids)
    // below which each run gets a group of its own, holding all its
    // processes together to the bounds' memory and processes; none if
    // empty (see cgroup_posix.hpp).
    std::vector<std::string> cgroups{};
    // Linux: the program is where the sandbox's user may reach it by its
    // path (a check's own build, whose folders it opens to that user): it
    // is bound in read-only, not copied in for each run.
    bool program_reachable = false;
    // Linux: each run a sandbox of its own (a compile, the making of Wine's
    // prefix), rather than one of the test process's, which its launcher
    // starts each run in.
    bool own_sandbox = false;
    // Linux: a socket to the launcher of a sandbox that the check made and
    // hands to its test processes one after another (see
    // sandbox::SandboxForTestProcesses), which this process's native runs
    // take first; -1: none.
    int sandbox_socket = -1;
};

// Windows programs run under Wine by a harness outside it (Linux): Wine's
// loader and server, the prefix that each run's sandbox sees through an
// overlay, and the console host, a Windows program that starts the
// program under Wine, on pipes or on a console it holds, and tells its end
// (console_host.cpp). The run's confinement is Wine's
// (sandbox::wine_run_confinement), which shows the host at /run/host.
struct Wine {
    std::string loader;
    std::string server;
    std::string prefix;
    std::string console_host;
};

// Where the programs are, what runs them, and what they are held to.
struct Context {
    std::string program_dir;             // where a program named by name is
    Runtime runtime = Runtime::glibc;
    std::vector<std::string> launcher{}; // words put before each program (valgrind)
    std::chrono::milliseconds time_limit{20000};
    Bounds bounds{};
    Confinement confinement{};
    std::optional<Wine> wine{}; // Linux: the programs are Windows programs, each run under Wine
};

// Which bound ended a run, beside the words that tell it.
enum class Bound {
    none,
    output,    // it wrote more than the harness keeps
    processor, // it used up its processor time
    holders,   // it ended, but what it started kept its output open
    input,     // its input left open, it waited for more than it was given
    memory,    // its processes together used up its memory, held by its cgroup
};

// How a run ended, all told.
enum class Ending {
    exited,          // by itself, with its status
    signalled,       // by a signal (a crash, abort()), status 128 + it
    deadline,        // killed at the deadline
    output_bound,    // wrote more than the harness keeps
    processor_bound, // used up its processor time
    left_running,    // ended, but what it started kept its output open
    waited,          // waited for more input than it was given, its input left open
    memory_bound,    // its processes together used up its memory: the kernel ended one
};

// The word of each ending, as results carry it: "exited", "deadline", ...
std::string_view ending_word(Ending ending);

// What a run left behind.
struct Outcome {
    std::string out;       // standard output, byte for byte
    std::string err;       // standard error, byte for byte
    // The exit status, or 128 + the signal that ended it; none until the
    // program has ended. On Windows a crash counts as that signal too: an
    // access violation as SIGSEGV (139), abort() as SIGABRT (134), which is
    // how exit status 3 shows there, since MinGW's and the UCRT's abort()
    // end the program with 3. On both, a run killed at the deadline ends as
    // by SIGKILL: 137.
    std::optional<int> status;
    // The deadline came before the program ended and closed its output
    // (its own or that of anything it started): what was still running
    // was killed then.
    bool timed_out = false;
    // The bound that ended the run, if one did, as a teacher reads it:
    // "wrote more than 1 MiB to standard output: an endless loop?". What
    // was kept of the streams is their beginning.
    std::string bound{};
    // Which bound that was.
    Bound reached = Bound::none;

    bool operator==(const Outcome&) const = default;

    // How it ended, all told.
    Ending ending() const;
};

// The outcome of a sound run: exactly `output` on standard output (each "\n"
// as the programs under test write it), nothing on standard error, and an
// end of its own with status 0.
Outcome clean_run(const Context& context, std::string_view output);

enum class Input {
    bytes,     // a pipe that carries the given bytes, then end of file
    closed,    // no standard input at all
    held_open, // a pipe that is never written and stays open until the run ends, or
               // until the program waits in a read of it, where the platform shows that
    directory, // a directory, which no read can take bytes from
};

enum class Output {
    captured, // a pipe read by the harness
    full,     // /dev/full: every write fails with "No space left on device"
    closed,   // no standard output at all
    limited,  // takes only `Run::output_limit` bytes, and a write past them
              // fails, as on a disk that fills up: on POSIX a file of that
              // size limit; on Windows, which has no such limit, a pipe whose
              // reader goes once it has read them (the input's last line is
              // held back until then, so the program waits for it meanwhile)
    gone,     // a pipe whose reader has gone before the program starts
    terminal_closed, // a terminal that goes away, as when its window is
                     // closed, once it has shown `Run::output_limit` bytes:
                     // each write after that fails (POSIX only; see
                     // unsupported()). The input's last line is held back
                     // until then, as for `limited`.
};

struct Run {
    std::string input{};
    Input stdin_as = Input::bytes;
    Output stdout_as = Output::captured;
    std::vector<std::string> args{};
    std::size_t output_limit = 0; // with Output::limited
    // How long the run may take; zero for the context's time limit.
    std::chrono::milliseconds time_limit{0};
    // Confined, or not; unless said, as the context's confinement says.
    std::optional<bool> confined{};
    // Linux, unconfined: a descriptor that the program gets as its
    // descriptor 3 (a test process, its sandbox's socket); -1: none.
    int passed = -1;
};

// Runs `program` (a name such as "product", or the path of another program)
// to its end, or to the deadline. Its input is written while its output is
// read, so neither can block the other; past the deadline the outcome still
// holds all that it had written. Throws "cannot start PATH: REASON" if the
// program cannot be started.
Outcome run(const Context& context, std::string_view program, const Run& how);

// The value of an environment variable, in UTF-8; none if it is not set.
// For a program's own main, which makes its context from it.
std::optional<std::string> environment_variable(const char* name);

// The path of the running executable itself.
std::string this_program();

// Empty when the programs of `context` can run that way, else why not
// (the test then skips).
std::string unsupported(const Context& context, const Run& how);

// `text` with each "\n" as the programs of `context` write it: "\r\n" for
// Windows programs, unchanged for native ones.
std::string lines(const Context& context, std::string_view text);

// What a program wrote, with its line ends back as "\n": the inverse of lines().
std::string plain_lines(const Context& context, std::string_view written);

// True when the programs of `context` are Windows programs.
bool windows_programs(const Context& context);

// True when they run under Wine, whose job objects do not hold a process
// to the processor time and memory that Windows' do: the harness itself
// in Wine, or outside it with `Context::wine`.
bool on_wine(const Context& context);

// `text` as a GoogleTest name takes it: each character other than a letter
// or a digit becomes an underscore ("squared-wide" gives "squared_wide").
std::string test_name(std::string_view text);

// `bytes` as a teacher reads an amount: "1 MiB", "64 KiB", "100 bytes".
std::string amount(std::size_t bytes);

// An interactive run: the test reads what the program has shown before it
// types the next answer, as a person at the terminal does. A terminal is a
// pseudo-terminal on POSIX and a console on Windows; neither echoes what is
// typed, so what it shows is what the program wrote.
class Dialogue {
public:
    enum class Over { pipes, terminal };

    Dialogue(const Context& context, std::string_view program, Over over, const std::vector<std::string>& args = {});
    Dialogue(const Dialogue&) = delete;
    Dialogue& operator=(const Dialogue&) = delete;
    ~Dialogue();

    // What `written` looks like where this dialogue shows it: the bytes with
    // their line ends over pipes or a pseudo-terminal, the screen's rows up to
    // the cursor on a console.
    std::string as_shown(std::string_view written) const;

    // How many characters a row of the terminal holds; 0 over pipes.
    std::size_t width() const;

    // Waits until the program has shown all of `expected` and waits for
    // its input (or, where that cannot be seen, a moment more), or has
    // shown something that does not start it, or begins to wait for its
    // input without showing it, or shows nothing new for a few seconds (or
    // closes its output); returns all it has shown so far, typing nothing.
    std::string shown_once(std::string_view expected);

    // Types `text` on the program's standard input.
    void type(std::string_view text);

    // Ends the input, waits for the program to end and returns the whole run,
    // its output as shown.
    Outcome finish();

    // Waits for the program to end by itself, its input left open, and
    // returns the whole run, its output as shown.
    Outcome wait_for_end();

private:
    std::unique_ptr<backend::Scratch> scratch_; // of a confined dialogue; outlives its session
    std::unique_ptr<backend::Session> session_;
};

} // namespace harness
