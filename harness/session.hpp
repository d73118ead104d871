// The core of the harness, over the backends' primitives: a run in progress
// with its deadline, and the sessions that dialogues hold over pipes or on
// a terminal.
#pragma once

#include "backend.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace harness::backend {

// Once a program has shown what a test waits for, where the platform does
// not show it waiting for its input: how long anything that it wrongly
// writes ahead of its next read gets to show up.
constexpr milliseconds settle_time{50};

// How long a dialogue waits for a program that shows nothing new, neither
// what the test expects nor anything else, before it takes what is shown
// as all there is: a program that waits for its answer without having
// flushed its prompt, or with a prompt that lacks its last character. Far
// longer than any program under test takes to answer, valgrind's start
// included. Where the platform shows that the program is blocked in a read
// of its input (Linux), that moment ends the wait instead.
constexpr milliseconds silence_limit{5000};

// How often a dialogue that waits for what a program shows looks whether
// the program has begun to wait for its input.
constexpr milliseconds wait_look_interval{20};
// How long what a program wrote before it began to wait for more input may
// take to show, once that wait is seen.
constexpr milliseconds wait_settle_time{250};

// Where the platform tells a program's processor time but shows no wait
// for its input (Windows, Wine): how long that time and its output must
// stay still for the program to be taken as waiting. A program under test
// that is not waiting for its input is starting or computing, and uses
// its processor; one that waits uses none.
constexpr milliseconds still_for{400};

// Once a program has ended, how long what it started may keep its output
// open before it is killed: far longer than any program takes to hand its
// output over, far shorter than the deadline.
constexpr milliseconds holders_grace{1000};

// The longest that one wait for output lasts before the harness looks at
// the program and the clock again.
constexpr milliseconds poll_interval{5};

// A folder of its own for one confined run on Windows, which the program
// has as its working folder, removed with all it holds once the run is
// over: under `under`, or the system's folder for temporary files. (On
// Linux the sandbox's own scratch folder vanishes with it.)
class Scratch {
public:
    explicit Scratch(const std::string& under);
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// How `program` starts in `context`: the confinement's words in a confined
// run, the launcher's (if any), the program's path, then the arguments,
// with what holds it; `scratch` is the working folder of a confined run
// where the platform needs one.
Launch launch(const Context& context, std::string_view program, const std::vector<std::string>& args, bool confined,
              const Scratch* scratch);

// Whether a run of `context` is confined: as it says, unless `how` says.
bool confined(const Context& context, const Run& how);

// A run in progress: what the program has written so far, read from both
// streams at once, while its input is written by a thread of its own, so
// that neither side can block the other, nor the harness past the deadline.
class Exchange {
public:
    Exchange(Started started, Clock::time_point deadline, const Bounds& bounds);
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange(); // kills the program, and all it started, if it still runs

    // Queues `text` for the input; rethrows what writing failed with.
    void type(std::string_view text);
    void end_input();

    // Reads both streams until `enough()`, both are closed, or `until`.
    // Returns false if `until` came first.
    template <typename Enough>
    bool collect(Clock::time_point until, Enough enough);

    // Whether the program waits for its input: blocked in a read of it
    // (see Child), or where that cannot be seen, with its processor time
    // and output still for a while (see still_for).
    bool waits_for_input();
    // Whether that is seen at the read itself (see Child::shows_reads).
    bool sees_reads() const { return started_.child->shows_reads(); }

    // Stops reading standard output: its reader goes.
    void stop_reading_out();
    bool reads_out() const { return started_.out != nullptr; }

    // Reads to the end, waits for the program to end (or kills it, and all
    // it started, at the deadline) and returns all that it wrote. With its
    // input left open, where the platform shows the very read, a program
    // that waits for more input than it was given, as one that will never
    // end by itself, has its input ended then: it ends by itself, all it
    // wrote out of its buffers, or is killed.
    Outcome finish(bool input_left_open = false);

    Clock::time_point deadline() const { return deadline_; }
    const std::string& out() const { return out_; }
    // What standard output has brought since the last take, for a reader
    // that keeps its own buffer.
    std::string take_out() { return std::exchange(out_, {}); }
    const std::string& err() const { return err_; }
    // What bound ended the run, if one did.
    const std::string& bound() const { return bound_; }

private:
    // Once a stream holds more than the harness keeps: the run ends now.
    void stop_at_output_bound();
    // Whether the program is blocked in a read of its input with all that
    // was written to it had: seen in the read, nothing on its way to it,
    // and still in the read once that is known.
    bool waits_in_a_read();
    class InputWriter;
    // Rethrows, here on the test's own thread, what the input's writer failed with.
    void rethrow_input_failure() const;

    Started started_;
    Clock::time_point deadline_;
    std::unique_ptr<InputWriter> writer_;
    std::string out_;
    std::string err_;
    std::size_t output_bound_;
    std::chrono::seconds processor_;
    std::size_t memory_;
    std::string bound_;
    Bound reached_ = Bound::none;
    // The processor time and output last seen changing, and when.
    std::optional<milliseconds> still_time_;
    std::size_t still_output_ = 0;
    Clock::time_point still_since_{};
    // What the program had read when it was last typed to, until it reads
    // more: till then, a read that shows is the one that what was typed has
    // not yet reached (a terminal hands it on a moment later).
    std::optional<unsigned long long> read_when_typed_;
};

template <typename Enough>
bool Exchange::collect(Clock::time_point until, Enough enough)
{
    rethrow_input_failure();
    while ((started_.out || started_.err) && !enough()) {
        for (std::unique_ptr<Source>* source : {&started_.out, &started_.err}) {
            if (*source && !(*source)->read_ready(source == &started_.out ? out_ : err_, output_bound_ + 1)) {
                source->reset();
            }
        }
        if (out_.size() > output_bound_ || err_.size() > output_bound_) {
            stop_at_output_bound();
            return true;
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
    // Whether the program waits for its input now, where the platform
    // shows it or its processor time tells it; false where neither can.
    virtual bool waits_for_input() { return false; }
    // Whether the platform shows the very read (Linux), rather than a
    // stillness that tells it only after a while.
    virtual bool sees_reads() const { return false; }
};

// A session on the bytes that a program writes to a pipe or pseudo-terminal.
class StreamSession : public Session {
public:
    // `width`: the terminal's, or 0 for pipes.
    StreamSession(Started started, const Context& context, std::size_t width)
        : exchange_(std::move(started), Clock::now() + context.time_limit, context.bounds), width_(width),
          context_(context)
    {
    }
    Clock::time_point deadline() const override { return exchange_.deadline(); }
    std::string as_shown(std::string_view written) const override
    {
        return lines(context_, written);
    }
    std::size_t width() const override { return width_; }
    bool look(std::string& shown, Clock::time_point until) override;
    void type(std::string_view text) override { exchange_.type(text); }
    Outcome finish(bool end_input) override;
    bool waits_for_input() override { return exchange_.waits_for_input(); }
    bool sees_reads() const override { return exchange_.sees_reads(); }

private:
    Exchange exchange_;
    std::size_t width_;
    Context context_;
};

// A session on the platform's terminal: a pseudo-terminal on POSIX, a
// console on Windows. Each backend makes its own.
std::unique_ptr<Session> terminal_session(const Launch& launch, const Context& context);

// A dialogue on a Windows console, which the console host started as
// `host` holds and speaks for (console_session.cpp).
std::unique_ptr<Session> console_session(Started host, const Launch& launch, const Context& context);

} // namespace harness::backend
