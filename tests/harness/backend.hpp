// What a backend of the harness gives its shared core: starting a program
// on its streams, reading what is ready, writing, waiting and killing. The
// core (program_run.cpp) does the rest the same way on every platform: the
// deadline, reading both streams while the input is written, the settling
// wait and the outcome.
#pragma once

#include "program_run.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness::backend {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long one run of a program may take, set by the build.
constexpr std::chrono::seconds time_limit{PROGRAM_TIME_LIMIT};

// Once a program has shown what a test waits for: how long anything that it
// wrongly writes ahead of its next read gets to show up.
constexpr milliseconds settle_time{50};

// The longest that one wait for output lasts before the harness looks at
// the program and the clock again.
constexpr milliseconds poll_interval{5};

// The status of a run that the deadline ended, on every platform: that of
// SIGKILL, which none of the programs under test ends with by itself.
constexpr int killed_status = 128 + 9;

// The harness's end of a stream that the program writes.
class Source {
public:
    virtual ~Source() = default;
    // Appends what is ready now, without waiting; false once the writer has
    // gone and all that it wrote has been read.
    virtual bool read_ready(std::string& into) = 0;
};

// The harness's end of the program's standard input.
class Sink {
public:
    virtual ~Sink() = default;
    // Writes all of `text`, waiting while the program does not read; once
    // the program has gone it returns, what it missed being its own business.
    virtual void write(std::string_view text) = 0;
    // Ends the input: closes a pipe, or types end of file on a terminal.
    virtual void end() = 0;
};

// A started program, with all that it starts.
class Child {
public:
    virtual ~Child() = default; // kills it if it still runs
    // Its status once it has ended (see Outcome::status), without waiting.
    virtual std::optional<int> status() = 0;
    // Ends it and all that it started, with killed_status.
    virtual void kill() = 0;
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

// Starts the command on the streams that `how` asks for.
Started start(const std::vector<std::string>& words, const Run& how);

// Waits until one of `sources` has something to read or has closed, or
// until `until`, whichever comes first.
void wait_for_output(const std::vector<Source*>& sources, Clock::time_point until);

// The launcher's words (if the build sets one), the program's path, then
// the arguments.
std::vector<std::string> command_line(std::string_view program, const std::vector<std::string>& args);

// A run in progress: what the program has written so far, read from both
// streams at once, while its input is written by a thread of its own, so
// that neither side can block the other, nor the harness past the deadline.
class Exchange {
public:
    Exchange(Started started, Clock::time_point deadline);
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange(); // kills the program if it still runs

    void type(std::string_view text);
    void end_input();

    // Reads both streams until `enough()`, both are closed, or `until`.
    // Returns false if `until` came first.
    template <typename Enough>
    bool collect(Clock::time_point until, Enough enough);

    // Stops reading standard output: its reader goes.
    void stop_reading_out();
    bool reads_out() const { return started_.out != nullptr; }

    // Reads to the end, waits for the program to end (or kills it at the
    // deadline) and returns all that it wrote.
    Outcome finish();

    Clock::time_point deadline() const { return deadline_; }
    std::string& out() { return out_; }
    const std::string& err() const { return err_; }

private:
    struct Writer;
    Started started_;
    Clock::time_point deadline_;
    std::unique_ptr<Writer> writer_;
    std::string out_;
    std::string err_;
};

template <typename Enough>
bool Exchange::collect(Clock::time_point until, Enough enough)
{
    while ((started_.out || started_.err) && !enough()) {
        for (std::unique_ptr<Source>* source : {&started_.out, &started_.err}) {
            if (*source && !(*source)->read_ready(source == &started_.out ? out_ : err_)) {
                source->reset();
            }
        }
        if (enough() || !(started_.out || started_.err)) {
            break;
        }
        if (Clock::now() >= until) {
            return false;
        }
        wait_for_output({started_.out.get(), started_.err.get()}, std::min(until, Clock::now() + poll_interval));
    }
    return true;
}

// A dialogue's session: over pipes, on a pseudo-terminal or on a console.
class Session {
public:
    virtual ~Session() = default;
    virtual Clock::time_point deadline() const = 0;
    virtual std::string as_shown(std::string_view written) const = 0;
    virtual std::size_t width() const = 0;
    // Waits until something more shows or `until`, and puts all that is
    // shown so far in `shown`; false once nothing more can show.
    virtual bool look(std::string& shown, Clock::time_point until) = 0;
    virtual void type(std::string_view text) = 0;
    // Ends the input first, unless told to leave it open.
    virtual Outcome finish(bool end_input) = 0;
};

// A session on the bytes that a program writes to a pipe or pseudo-terminal.
class StreamSession : public Session {
public:
    // `width`: the terminal's, or 0 for pipes.
    StreamSession(Started started, std::size_t width)
        : exchange_(std::move(started), Clock::now() + time_limit), width_(width)
    {
    }
    Clock::time_point deadline() const override { return exchange_.deadline(); }
    std::string as_shown(std::string_view written) const override { return lines(written); }
    std::size_t width() const override { return width_; }
    bool look(std::string& shown, Clock::time_point until) override;
    void type(std::string_view text) override { exchange_.type(text); }
    Outcome finish(bool end_input) override;

private:
    Exchange exchange_;
    std::size_t width_;
};

// A session on the platform's terminal: a pseudo-terminal on POSIX, a
// console on Windows.
std::unique_ptr<Session> terminal_session(const std::vector<std::string>& words);

} // namespace harness::backend
