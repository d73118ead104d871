// The primitives that each platform's backend gives the harness's core:
// starting a program on its streams, reading what is ready, writing,
// waiting and killing. Nothing here knows of dialogues or deadlines; the
// core (session.hpp) builds those on top, the same way on every platform.
#pragma once

#include "program_run.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness::backend {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The status of a run that the deadline ended, on every platform: that of
// SIGKILL, which none of the programs under test ends with by itself.
constexpr int killed_status = 128 + 9;

// What ended a program that used up `processor` seconds of processor time,
// in the words a teacher reads.
std::string processor_bound(std::chrono::seconds processor);

// What ended a run whose processes together used up `memory` bytes, held
// by its cgroup, in the words a teacher reads.
std::string memory_bound(std::size_t memory);

// What ended a program that waited for more input than it was given, its
// input held open: that input was ended then; `wrote_more` if it wrote
// more once it had ended (a wait in the middle, not at its very end).
std::string waited_for_more_input(bool wrote_more);

// How one program is started, beyond its streams.
struct Launch {
    // The launcher's words, the program's path (inside its sandbox where
    // it is confined on Linux), then its arguments.
    std::vector<std::string> words;
    Bounds bounds{}; // what it is held to
    std::string working_folder{}; // empty: the harness's own
    // Confined: how. On Linux the start puts bubblewrap's words before the
    // others, and copies `program` in where it is not one of the system's.
    const Confinement* confinement = nullptr;
    std::string program{};
    // Windows, confined: its whole environment, "NAME=value" each, instead
    // of the harness's.
    std::optional<std::vector<std::string>> environment{};
    // Linux, a Windows program: run under Wine by the console host, in a
    // sandbox whose confinement is Wine's (the program in its folder of
    // the hand-in's at /run/handin, the host at /run/judge).
    const Wine* wine = nullptr;
};

// Where the console host and a Windows program are in the sandbox of a
// run under Wine (drives J: and H: of the prefix).
inline constexpr const char* wine_host_inside = "/run/judge/console_host.exe";
inline constexpr const char* wine_handin_inside = "/run/handin/";

// The descriptor that a confined program's file is given to bubblewrap as,
// for it to copy the program in (Linux).
constexpr int passed_descriptor = 3;

// Where a confined program is inside its sandbox (Linux): one of the
// system's at its own path, which the sandbox shows read-only; any other
// copied in under /run/program, read-only.
std::string path_in_sandbox(const std::string& host_path);

// The environment of a confined run on Windows, whose scratch folder is
// `scratch`: the system's own variables that a program needs, and the
// scratch folder as its temporary and home folders.
std::vector<std::string> confined_environment(const std::string& scratch);

// The harness's end of a stream that the program writes.
class Source {
public:
    virtual ~Source() = default;
    // Appends what is ready now, without waiting, until `into` holds
    // `up_to` bytes; false once the writer has gone and all that it wrote
    // has been read.
    virtual bool read_ready(std::string& into, std::size_t up_to) = 0;
    // What wait_for_output() can wait on for this source: a descriptor on
    // POSIX; -1 where there is none (a file, or a Windows anonymous pipe,
    // which is looked at again after a moment instead).
    virtual int waitable() const { return -1; }
};

// The harness's end of the program's standard input.
class Sink {
public:
    virtual ~Sink() = default;
    // Writes all of `text`, waiting while the program does not read; once
    // the program has gone it returns, what it missed being its own business.
    // Throws on any other failure.
    virtual void write(std::string_view text) = 0;
    // Ends the input: closes a pipe, or types end of file on a terminal.
    virtual void end() = 0;
    // Whether what was written is still on its way to the program, not yet
    // read: a terminal hands typing on a moment after it was written, and a
    // program seen blocked in its read meanwhile waits for that, not for
    // more. Asked only while nothing is being written.
    virtual bool unread() const { return false; }
};

// A started program, with all that it starts.
class Child {
public:
    virtual ~Child() = default; // kills it, and all it started, if it still runs
    // Its status once it has ended (see Outcome::status), without waiting.
    // Once the program itself has ended, what it started and left running
    // is ended too.
    virtual std::optional<int> status() = 0;
    // Ends it and all that it started, and returns once it has ended, with
    // killed_status unless it had ended already.
    virtual void kill() = 0;
    // Once it has ended: whether its processor time is what ended it.
    virtual bool used_up_processor() const = 0;
    // Once it has ended: whether its processes together used up the
    // memory that its cgroup holds them to, and the kernel ended one of
    // them; false where no cgroup holds it.
    virtual bool used_up_memory() const { return false; }
    // Once it has ended: whether its processes' memory together came to
    // that bound at all; false where no cgroup holds it.
    virtual bool reached_its_memory() const { return false; }
    // Whether it, or a process that it started, is blocked in a read of its
    // standard input now, where the platform shows that (Linux, by /proc);
    // false where it cannot be told.
    virtual bool waits_for_input() const { return false; }
    // Whether waits_for_input() can be true at all: it sees the read itself.
    virtual bool shows_reads() const { return false; }
    // The bytes that it and the processes it started have read so far, of
    // any file, where the platform tells it (Linux, by /proc); none
    // elsewhere.
    virtual std::optional<unsigned long long> bytes_read() const { return std::nullopt; }
    // The processor time that it has used so far, where the platform tells
    // it but shows no wait for input (Windows, Wine); none elsewhere.
    virtual std::optional<milliseconds> processor_time() const { return std::nullopt; }
};

// A program started on its streams, and the ends of them that the harness
// keeps: each null where the harness has nothing to do with that stream.
struct Started {
    std::unique_ptr<Child> child;
    std::unique_ptr<Sink> in;
    std::unique_ptr<Source> out;      // read while the program runs
    std::unique_ptr<Source> out_file; // read once it has ended
    std::unique_ptr<Source> err;
};

// Starts the command on the streams that `how` asks for (but for the
// output's bound, which the core keeps), and returns once it runs; throws
// "cannot start PATH: REASON" if it cannot.
Started start(const Launch& launch, const Run& how);

// Starts the command on the platform's terminal: on POSIX a
// pseudo-terminal, whose stream is the program's own output and input; on
// Windows the console host, which holds a console for the program and
// speaks for it (console_session.cpp).
Started start_on_terminal(const Launch& launch);

// How many characters a row of the terminal holds: that of a POSIX
// pseudo-terminal; 0 on Windows, whose console host tells its own.
std::size_t terminal_width();

// Waits until one of `sources` has something to read or has closed, or
// until `until`, whichever comes first.
void wait_for_output(const std::vector<Source*>& sources, Clock::time_point until);

} // namespace harness::backend
