// The core of the harness, the same on every platform over the primitives
// that each backend gives: a run in progress, whose input a thread of its
// own writes while its output is read, and the session that a dialogue
// holds over pipes or on a pseudo-terminal.
#include "session.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace harness {

namespace backend {

// Writes what it is given, in order, on a thread of its own: a program that
// does not read blocks this thread, never the harness, until the program
// ends. What the writing throws ends the writing, and is kept for the
// test's thread to rethrow.
class Exchange::InputWriter {
public:
    explicit InputWriter(Sink& sink) : sink_(sink), thread_([this] { work(); }) {}
    InputWriter(const InputWriter&) = delete;
    InputWriter& operator=(const InputWriter&) = delete;
    ~InputWriter() { drain(); }

    // Writes what is still queued, then stops: once the program and all it
    // started have ended, nothing makes this wait.
    void drain()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void put(std::optional<std::string> text) // nullopt: the end of the input
    {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(text));
        }
        ready_.notify_one();
    }

    std::exception_ptr failure() const
    {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

    // Whether all that was queued has been written (or failed).
    bool written_all() const
    {
        const std::lock_guard lock(mutex_);
        return queue_.empty() && !writing_;
    }

    // Whether anything written is still to be written, or on its way to
    // the program (see Sink::unread).
    bool unread() const
    {
        const std::lock_guard lock(mutex_);
        return !queue_.empty() || writing_ || sink_.unread();
    }

private:
    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty() || failure_) {
                return;
            }
            const std::optional<std::string> text = std::move(queue_.front());
            queue_.pop_front();
            writing_ = true;
            lock.unlock();
            std::exception_ptr failed;
            try {
                if (text) {
                    sink_.write(*text);
                } else {
                    sink_.end();
                }
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            writing_ = false;
            failure_ = failed;
        }
    }

    Sink& sink_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::optional<std::string>> queue_;
    bool stopping_ = false;
    bool writing_ = false;
    std::exception_ptr failure_;
    std::thread thread_; // last: it starts once the rest is in place
};

Exchange::Exchange(Started started, Clock::time_point deadline, const Bounds& bounds)
    : started_(std::move(started)), deadline_(deadline),
      writer_(started_.in ? std::make_unique<InputWriter>(*started_.in) : nullptr),
      output_bound_(bounds.output == 0 ? std::string().max_size() / 2 : bounds.output), processor_(bounds.processor),
      memory_(bounds.memory)
{
}

bool Exchange::waits_for_input()
{
    // What was typed and not yet written, the program has not had: it
    // waits for that, not for more.
    if (writer_ && !writer_->written_all()) {
        return false;
    }
    if (read_when_typed_) {
        const std::optional<unsigned long long> read = started_.child->bytes_read();
        if (read && *read <= *read_when_typed_) {
            return false;
        }
        read_when_typed_.reset();
    }
    if (waits_in_a_read()) {
        return true;
    }
    const std::optional<milliseconds> time = started_.child->processor_time();
    if (!time) {
        return false;
    }
    const auto now = Clock::now();
    if (time != still_time_ || out_.size() != still_output_) {
        still_time_ = time;
        still_output_ = out_.size();
        still_since_ = now;
        return false;
    }
    return now - still_since_ >= still_for;
}

bool Exchange::waits_in_a_read()
{
    return started_.child->waits_for_input() && !(writer_ && writer_->unread()) && started_.child->waits_for_input();
}

void Exchange::stop_at_output_bound()
{
    const bool on_out = out_.size() > output_bound_;
    bound_ = "wrote more than " + amount(output_bound_) + " to standard " + (on_out ? "output" : "error") +
             ": an endless loop?";
    reached_ = Bound::output;
    out_.resize(std::min(out_.size(), output_bound_));
    err_.resize(std::min(err_.size(), output_bound_));
    started_.child->kill();
    started_.out.reset();
    started_.err.reset();
    started_.out_file.reset();
}

Exchange::~Exchange()
{
    // The writer may wait on a program that does not read: end the program
    // first, which ends the wait.
    started_.child->kill();
    writer_.reset();
}

void Exchange::rethrow_input_failure() const
{
    if (writer_) {
        if (const std::exception_ptr failure = writer_->failure()) {
            std::rethrow_exception(failure);
        }
    }
}

void Exchange::type(std::string_view text)
{
    rethrow_input_failure();
    if (writer_) {
        if (!text.empty()) {
            read_when_typed_ = started_.child->bytes_read();
        }
        writer_->put(std::string(text));
    }
}

void Exchange::end_input()
{
    rethrow_input_failure();
    if (writer_) {
        writer_->put(std::nullopt);
    }
}

void Exchange::stop_reading_out()
{
    started_.out.reset();
}

Outcome Exchange::finish(bool input_left_open)
{
    // Both streams closed, then the program's end, all before the deadline;
    // else what still runs is killed then. Once the program itself has
    // ended, what it started gets a moment to close its output, not the
    // rest of the deadline.
    const auto never = [] { return false; };
    std::optional<Clock::time_point> ended_at;
    auto next_look = Clock::now();
    bool waited = false;
    const auto leader_ended_long_ago = [&] {
        if (!ended_at && started_.child->status()) {
            ended_at = Clock::now();
        }
        if (!ended_at && input_left_open && sees_reads() && Clock::now() >= next_look) {
            next_look = Clock::now() + wait_look_interval;
            waited = waits_in_a_read();
        }
        return waited || (ended_at && Clock::now() >= *ended_at + holders_grace);
    };
    bool in_time = collect(deadline_, leader_ended_long_ago) || !bound_.empty();
    if (waited) {
        reached_ = Bound::input;
        // What it wrote before it waited: on a terminal, whose reading
        // flushes what the program wrote, all of it; whether it writes
        // more once its input has ended tells a wait at its very end (a
        // getchar() that keeps a window open) from one in the middle.
        // A terminal hands on what was written a moment later: what shows
        // within a quarter of a second was written before the wait.
        collect(Clock::now() + wait_settle_time, never);
        const std::size_t written_before = out_.size();
        // Its input ends, as a file's would: a program that waits at its
        // end (getchar() to keep a window open) then ends by itself, and
        // what it still held in its buffers (all it wrote, on a pipe) comes
        // out. One still seen in a read long after its input ended (a
        // terminal's end of input is not for good, and a program may read
        // again), far longer than any program takes to see that end, is
        // killed then; one that never ends, at the deadline.
        if (writer_) {
            writer_->put(std::nullopt);
        }
        auto look_again = Clock::now() + silence_limit;
        bool waits_again = false;
        const auto ended_or_waits_again = [&] {
            if (waits_again || started_.child->status()) {
                return true;
            }
            if (Clock::now() >= look_again) {
                look_again = Clock::now() + wait_look_interval;
                waits_again = started_.child->waits_for_input();
            }
            return waits_again;
        };
        while (!ended_or_waits_again() && Clock::now() < deadline_) {
            if (started_.out || started_.err) {
                collect(std::min(deadline_, Clock::now() + wait_look_interval), ended_or_waits_again);
            } else {
                std::this_thread::sleep_for(poll_interval);
            }
        }
        started_.child->kill();
        collect(Clock::now() + settle_time, never);
        started_.out.reset();
        started_.err.reset();
        bound_ = waited_for_more_input(out_.size() > written_before);
    }
    Outcome outcome;
    if (in_time && ended_at && (started_.out || started_.err)) {
        bound_ = "ended, but what it started kept its output open: it was killed then";
        reached_ = Bound::holders;
        const std::optional<int> own = started_.child->status();
        started_.child->kill();
        collect(Clock::now() + settle_time, never);
        started_.out.reset();
        started_.err.reset();
        outcome.status = own;
    }
    std::optional<int> status = started_.child->status();
    while (in_time && !status) {
        std::this_thread::sleep_for(std::min<Clock::duration>(poll_interval, deadline_ - Clock::now()));
        status = started_.child->status();
        in_time = Clock::now() < deadline_;
    }
    if (!in_time) {
        outcome.timed_out = true;
        started_.child->kill();
        status = started_.child->status();
        // Whatever it wrote until it was killed.
        collect(Clock::now() + settle_time, never);
    }
    // What was typed has all been written, or failed, before the run is
    // told: a failure that came after the program's end is not lost. The
    // program's end ended all it started, so no reader holds the writer.
    if (writer_) {
        writer_->drain();
    }
    rethrow_input_failure();
    outcome.status = status;
    if (started_.out_file) {
        while (out_.size() <= output_bound_ && started_.out_file->read_ready(out_, output_bound_ + 1)) {
        }
        if (out_.size() > output_bound_) {
            stop_at_output_bound();
        }
    }
    if (!bound_.empty()) {
        outcome.timed_out = false; // the bound ended it, before the deadline
    }
    // Its memory first: a run whose memory came to its bound and that then
    // used up its processor time spent it where the kernel held it at its
    // memory's bound, taking back what it could, as often as before its
    // OOM killer acts.
    const bool used_up_processor = started_.child->used_up_processor();
    if (bound_.empty() &&
        (started_.child->used_up_memory() || (used_up_processor && started_.child->reached_its_memory()))) {
        bound_ = memory_bound(memory_);
        reached_ = Bound::memory;
    }
    if (bound_.empty() && used_up_processor) {
        bound_ = processor_bound(processor_);
        reached_ = Bound::processor;
    }
    outcome.out = out_;
    outcome.err = err_;
    outcome.bound = bound_;
    outcome.reached = reached_;
    return outcome;
}

bool StreamSession::look(std::string& shown, Clock::time_point until)
{
    const std::size_t before = exchange_.out().size();
    const bool still_waiting = !exchange_.collect(until, [&] { return exchange_.out().size() > before; });
    shown = exchange_.out();
    // Neither waiting nor anything new: the output has closed.
    return still_waiting || shown.size() > before;
}

Outcome StreamSession::finish(bool end_input)
{
    if (end_input) {
        exchange_.end_input();
    }
    return exchange_.finish(!end_input);
}

} // namespace backend

} // namespace harness
