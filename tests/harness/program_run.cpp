// The core of the harness: all that is the same on every platform, over
// the primitives that each backend gives.
#include "program_run.hpp"

#include "backend.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace harness {
namespace {

// Set by the build: where the programs are, which they are, and what
// starts them.
constexpr std::string_view program_dir = PROGRAM_DIR;
constexpr std::string_view program_names = PROGRAM_NAMES; // separated by commas
constexpr std::string_view program_launcher = PROGRAM_LAUNCHER;
constexpr std::string_view helper_path = HELPER_PROGRAM;

#ifdef _WIN32
constexpr bool on_windows = true;
#else
constexpr bool on_windows = false;
#endif

// The non-empty pieces of `text` between the separators.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(separator, at), text.size());
        if (end > at) {
            pieces.emplace_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return pieces;
}

} // namespace

std::vector<std::string> backend::command_line(std::string_view program, const std::vector<std::string>& args)
{
    std::vector<std::string> words = split(program_launcher, ' ');
    if (program.find('/') != std::string_view::npos) {
        words.emplace_back(program);
    } else {
        words.push_back(std::string(program_dir) + "/" + std::string(program) + (on_windows ? ".exe" : ""));
    }
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

std::string helper_program()
{
    return std::string(helper_path);
}

namespace backend {

// Writes what it is given, in order, on a thread of its own: a program that
// does not read blocks this thread, never the harness, until the program ends.
struct Exchange::Writer {
    explicit Writer(Sink& sink) : thread([this, &sink] { work(sink); }) {}
    ~Writer()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        ready.notify_one();
        thread.join();
    }

    void put(std::optional<std::string> text) // nullopt: the end of the input
    {
        {
            const std::lock_guard lock(mutex);
            queue.push_back(std::move(text));
        }
        ready.notify_one();
    }

    void work(Sink& sink)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            ready.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) {
                return;
            }
            const std::optional<std::string> text = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            if (text) {
                sink.write(*text);
            } else {
                sink.end();
            }
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::optional<std::string>> queue;
    bool stopping = false;
    std::thread thread; // last: it starts once the rest is in place
};

Exchange::Exchange(Started started, Clock::time_point deadline)
    : started_(std::move(started)), deadline_(deadline),
      writer_(started_.in ? std::make_unique<Writer>(*started_.in) : nullptr)
{
}

Exchange::~Exchange()
{
    // The writer may wait on a program that does not read: end the program
    // first, which ends the wait.
    started_.child->kill();
    writer_.reset();
}

void Exchange::type(std::string_view text)
{
    if (writer_) {
        writer_->put(std::string(text));
    }
}

void Exchange::end_input()
{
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
    Outcome outcome;
    bool in_time = collect(deadline_, [] { return false; });
    std::optional<int> status = started_.child->status();
    while (in_time && !status) {
        std::this_thread::sleep_for(poll_interval);
        status = started_.child->status();
        in_time = Clock::now() < deadline_;
    }
    if (!status) {
        started_.child->kill();
        outcome.timed_out = true;
        status = started_.child->status();
        // Whatever it wrote until it was killed.
        collect(Clock::now() + settle_time, [] { return false; });
    }
    outcome.status = status.value_or(killed_status);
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

Outcome run(std::string_view program, const Run& how)
{
    backend::Exchange exchange(backend::start(backend::command_line(program, how.args), how),
                               backend::Clock::now() + backend::time_limit);
    // Output whose reader goes once it has read as much: the input's last
    // line is held back until then, so that the program waits for it
    // meanwhile and writes the rest only after the reader has gone.
    const bool reader_goes =
        (how.stdout_as == Output::limited || how.stdout_as == Output::terminal_closed) && exchange.reads_out();
    std::string_view input = how.input;
    std::string_view last_line;
    if (reader_goes) {
        // The last line starts after the line end of the line before it.
        const std::size_t previous_end = input.size() < 2 ? std::string_view::npos : input.rfind('\n', input.size() - 2);
        const std::size_t held_from = previous_end == std::string_view::npos ? 0 : previous_end + 1;
        last_line = input.substr(held_from);
        input = input.substr(0, held_from);
    }
    if (how.stdin_as == Input::bytes) {
        exchange.type(input);
        if (!reader_goes) {
            exchange.end_input();
        }
    }
    if (reader_goes) {
        exchange.collect(exchange.deadline(), [&] { return exchange.out().size() >= how.output_limit; });
        exchange.stop_reading_out();
        exchange.type(last_line);
        exchange.end_input();
    }
    return exchange.finish();
}

Dialogue::Dialogue(std::string_view program, Over over, const std::vector<std::string>& args)
{
    const std::vector<std::string> words = backend::command_line(program, args);
    if (over == Over::terminal) {
        session_ = backend::terminal_session(words);
    } else {
        session_ = std::make_unique<backend::StreamSession>(backend::start(words, {}), 0);
    }
}

Dialogue::~Dialogue() = default;

std::string Dialogue::as_shown(std::string_view written) const
{
    return session_->as_shown(written);
}

std::size_t Dialogue::width() const
{
    return session_->width();
}

std::string Dialogue::shown_once(std::string_view expected)
{
    const auto deadline = session_->deadline();
    std::string shown;
    bool open = session_->look(shown, backend::Clock::now());
    while (open && shown.size() < expected.size() && backend::Clock::now() < deadline) {
        open = session_->look(shown, deadline);
    }
    // A program that waits for its answer writes nothing more meanwhile: give
    // anything that it wrongly writes ahead of the read a moment to show up.
    const auto settled = std::min(deadline, backend::Clock::now() + backend::settle_time);
    while (open && backend::Clock::now() < settled) {
        open = session_->look(shown, settled);
    }
    return shown;
}

void Dialogue::type(std::string_view text)
{
    session_->type(text);
}

Outcome Dialogue::finish()
{
    return session_->finish(true);
}

Outcome Dialogue::wait_for_end()
{
    return session_->finish(false);
}

void PrintTo(const Outcome& outcome, std::ostream* os)
{
    *os << "{out " << testing::PrintToString(outcome.out) << ", err " << testing::PrintToString(outcome.err)
        << ", status " << outcome.status << (outcome.timed_out ? ", timed out" : "") << "}";
}

Outcome clean_run(std::string_view output)
{
    return {.out = lines(output), .err = "", .status = 0, .timed_out = false};
}

std::string lines(std::string_view text)
{
    std::string written;
    for (const char c : text) {
        if (c == '\n' && on_windows) {
            written += '\r';
        }
        written += c;
    }
    return written;
}

std::vector<std::string> built_programs()
{
    return split(program_names, ',');
}

bool windows_programs()
{
    return on_windows;
}

Runtime runtime()
{
    constexpr std::string_view name = PROGRAM_RUNTIME;
    return name == "ucrt" ? Runtime::ucrt : name == "mingw" ? Runtime::mingw : Runtime::glibc;
}

std::string PerRuntime::get() const
{
    switch (runtime()) {
    case Runtime::mingw:
        return mingw;
    case Runtime::ucrt:
        return ucrt;
    default:
        return glibc;
    }
}

std::string test_name(std::string_view text)
{
    std::string name(text);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

} // namespace harness
