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
    explicit InputWriter(Sink& sink) : thread_([this, &sink] { work(sink); }) {}
    InputWriter(const InputWriter&) = delete;
    InputWriter& operator=(const InputWriter&) = delete;
    ~InputWriter()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_one();
        thread_.join();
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

private:
    void work(Sink& sink)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty() || failure_) {
                return;
            }
            const std::optional<std::string> text = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            std::exception_ptr failed;
            try {
                if (text) {
                    sink.write(*text);
                } else {
                    sink.end();
                }
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            failure_ = failed;
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::optional<std::string>> queue_;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_; // last: it starts once the rest is in place
};

Exchange::Exchange(Started started, Clock::time_point deadline)
    : started_(std::move(started)), deadline_(deadline),
      writer_(started_.in ? std::make_unique<InputWriter>(*started_.in) : nullptr)
{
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

Outcome Exchange::finish()
{
    // Both streams closed, then the program's end, all before the deadline;
    // else what still runs is killed then.
    const auto never = [] { return false; };
    bool in_time = collect(deadline_, never);
    std::optional<int> status = started_.child->status();
    while (in_time && !status) {
        std::this_thread::sleep_for(std::min<Clock::duration>(poll_interval, deadline_ - Clock::now()));
        status = started_.child->status();
        in_time = Clock::now() < deadline_;
    }
    Outcome outcome;
    if (!in_time) {
        outcome.timed_out = true;
        started_.child->kill();
        status = started_.child->status();
        // Whatever it wrote until it was killed.
        collect(Clock::now() + settle_time, never);
    }
    rethrow_input_failure();
    outcome.status = status;
    if (started_.out_file) {
        while (started_.out_file->read_ready(out_)) {
        }
    }
    outcome.out = out_;
    outcome.err = err_;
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
    return exchange_.finish();
}

} // namespace backend

} // namespace harness
