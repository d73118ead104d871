// Runs a built program the way a user or a script would: with given bytes on
// standard input, on pipes or on a terminal, and captures what it writes.
// One interface and one core, over two backends: POSIX processes and
// pseudo-terminals, or Win32 processes and a real console.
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

    bool operator==(const Outcome&) const = default;
};

// The outcome of a sound run: exactly `output` on standard output (each "\n"
// as the programs under test write it), nothing on standard error, and an
// end of its own with status 0.
Outcome clean_run(std::string_view output);

enum class Input {
    bytes,     // a pipe that carries the given bytes, then end of file
    closed,    // no standard input at all
    held_open, // a pipe that is never written and stays open until the run ends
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
    // How long the run may take; zero for the build's time limit.
    std::chrono::milliseconds time_limit{0};
    // Confined (see backend::confining_words), or not; unless said, as the
    // setting PROGRAM_CONFINED says, which a check of hand-ins sets.
    std::optional<bool> confined{};
    // A process of the harness's own, such as a check's test process: held
    // to no bound and never confined, as a program under test is.
    bool harness_own = false;
};

// Runs `program` (a name such as "product", or the path of another program)
// to its end, or to the deadline. Its input is written while its output is
// read, so neither can block the other; past the deadline the outcome still
// holds all that it had written. Throws "cannot start PATH: REASON" if the
// program cannot be started.
Outcome run(std::string_view program, const Run& how);

// The value of a setting that the environment gives, in UTF-8; none if it
// is not set.
std::optional<std::string> setting(const char* name);

// The path of the running executable itself.
std::string this_program();

// The path of the harness's own helper program, for tests of the harness,
// and of a copy of it in a folder whose name is not ASCII.
std::string helper_program();
std::string helper_copy_program();

// Empty when this platform can run a program that way, else why not (the
// test then skips).
std::string unsupported(const Run& how);

// `text` with each "\n" as the programs under test write it: "\r\n" for
// Windows programs, unchanged for native ones.
std::string lines(std::string_view text);

// What a program wrote, with its line ends back as "\n": the inverse of lines().
std::string plain_lines(std::string_view written);

// Every program that the build makes, by name.
std::vector<std::string> built_programs();

// True when the programs under test are Windows programs.
bool windows_programs();

// True when they run under Wine, whose job objects do not hold a process
// to the processor time and memory that Windows' do.
bool on_wine();

// The C runtime whose formatted input and output the programs under test
// use, where their texts differ: glibc's, MinGW-w64's own, or Microsoft's
// Universal C Runtime, which Visual Studio links.
enum class Runtime { glibc, mingw, ucrt };
Runtime runtime();

// From now on, the programs under test named by name are those of `folder`:
// in a check of a class, one student's.
void use_program_dir(std::string folder);

// From now on, the runtime of the programs under test is `runtime`: in a
// check, that of the hand-in judged, which may not be the build's.
void use_runtime(Runtime runtime);

// A text that each runtime writes its own way, side by side. `ucrt` is the
// UCRT of Windows as Microsoft documents it; where Wine's ucrtbase writes
// another text, `ucrt_on_wine` is that one, expected under Wine alone.
struct PerRuntime {
    const char* glibc;
    const char* mingw;
    const char* ucrt;
    const char* ucrt_on_wine = nullptr;

    // The one of the programs' runtime.
    std::string get() const;
};

// `text` as a GoogleTest name takes it: each character other than a letter
// or a digit becomes an underscore ("squared-wide" gives "squared_wide").
std::string test_name(std::string_view text);

// An interactive run: the test reads what the program has shown before it
// types the next answer, as a person at the terminal does. A terminal is a
// pseudo-terminal on POSIX and a console on Windows; neither echoes what is
// typed, so what it shows is what the program wrote.
class Dialogue {
public:
    enum class Over { pipes, terminal };

    Dialogue(std::string_view program, Over over, const std::vector<std::string>& args = {});
    Dialogue(const Dialogue&) = delete;
    Dialogue& operator=(const Dialogue&) = delete;
    ~Dialogue();

    // What `written` looks like where this dialogue shows it: the bytes with
    // their line ends over pipes or a pseudo-terminal, the screen's rows up to
    // the cursor on a console.
    std::string as_shown(std::string_view written) const;

    // How many characters a row of the terminal holds; 0 over pipes.
    std::size_t width() const;

    // Waits until the program has shown all of `expected`, or something
    // that does not start it, or nothing new for a few seconds (or it closes
    // its output), then a moment more, and returns all it has shown so far,
    // without typing anything.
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
