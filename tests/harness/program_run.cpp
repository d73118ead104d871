// The core of the harness: all that is the same on every platform, over
// the primitives that each backend gives.
#include "program_run.hpp"

#include "session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <exception>
#include <mutex>
#include <thread>

namespace harness {
namespace {

// Set by the build: where its own programs are, and which they are. The
// tests' environment may name another folder, a launcher and a time limit
// (see README), which CTest sets for each test.
constexpr std::string_view built_program_dir = PROGRAM_DIR;
constexpr std::string_view program_names = PROGRAM_NAMES; // separated by commas
constexpr std::string_view helper_path = HELPER_PROGRAM;
constexpr std::string_view helper_copy_path = HELPER_COPY;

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

// A path, rather than the name of a program of the folder under test: it
// names a folder, with the platform's separators.
bool is_path(std::string_view program)
{
    return program.find_first_of(on_windows ? "/\\" : "/") != std::string_view::npos;
}

} // namespace

backend::milliseconds backend::time_limit()
{
    // CTest gives the build's setting; a test executable run by hand, 20 s.
    const std::optional<std::string> seconds = backend::environment_variable("PROGRAM_TIME_LIMIT");
    if (!seconds || seconds->empty()) {
        return std::chrono::seconds{20};
    }
    char* end = nullptr;
    const long limit = std::strtol(seconds->c_str(), &end, 10);
    if (*end != '\0' || limit <= 0) {
        throw std::runtime_error("PROGRAM_TIME_LIMIT is not a number of seconds: " + *seconds);
    }
    return std::chrono::seconds{limit};
}

std::vector<std::string> backend::command_line(std::string_view program, const std::vector<std::string>& args)
{
    // The launcher's words, if any, separated by "|" so that one may hold blanks.
    std::vector<std::string> words = split(backend::environment_variable("PROGRAM_LAUNCHER").value_or(""), '|');
    std::string program_dir = backend::environment_variable("PROGRAM_DIR").value_or("");
    if (program_dir.empty()) {
        program_dir = built_program_dir;
    }
    const std::string path = is_path(program) ? std::string(program)
                                              : program_dir + "/" + std::string(program) + (on_windows ? ".exe" : "");
    // A launcher would start and say in its own words that the program is
    // not there: said here, as a start without one says it.
    const std::filesystem::path file(reinterpret_cast<const char8_t*>(path.c_str()));
    if (std::error_code error; !words.empty() && !std::filesystem::exists(file, error)) {
        const std::error_code missing = error ? error : std::make_error_code(std::errc::no_such_file_or_directory);
        throw std::runtime_error("cannot start " + path + ": " + missing.message());
    }
    words.push_back(path);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

std::string helper_program()
{
    return std::string(helper_path);
}

std::string helper_copy_program()
{
    return std::string(helper_copy_path);
}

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

Outcome run(std::string_view program, const Run& how)
{
    const backend::milliseconds limit = how.time_limit > backend::milliseconds::zero() ? how.time_limit
                                                                                        : backend::time_limit();
    backend::Exchange exchange(backend::start(backend::command_line(program, how.args), how),
                               backend::Clock::now() + limit);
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
        // As much of it as shows before the program falls silent, waiting
        // for its input with a prompt that it has not flushed.
        for (std::size_t seen = exchange.out().size(); seen < how.output_limit; seen = exchange.out().size()) {
            const auto until = std::min(exchange.deadline(), backend::Clock::now() + backend::silence_limit);
            if (!exchange.collect(until, [&] { return exchange.out().size() != seen; }) ||
                exchange.out().size() == seen) {
                break;
            }
        }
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
    // Until all of `expected` shows, or something else does, or nothing
    // new has shown for a while: a program that waits for its answer
    // writes nothing more, and what it showed is all it will show then.
    const auto deadline = session_->deadline();
    std::string shown;
    bool open = session_->look(shown, backend::Clock::now());
    auto last_change = backend::Clock::now();
    while (open && shown.size() < expected.size() && expected.starts_with(shown)) {
        const auto until = std::min(deadline, last_change + backend::silence_limit);
        if (backend::Clock::now() >= until) {
            break;
        }
        const std::string before = shown;
        open = session_->look(shown, until);
        if (shown != before) {
            last_change = backend::Clock::now();
        }
    }
    // Give anything that it wrongly writes ahead of the read a moment to
    // show up.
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

namespace {

// "0", "137, timed out", "none".
std::string status_text(const Outcome& outcome)
{
    std::string text = outcome.status ? std::to_string(*outcome.status) : "none";
    return outcome.timed_out ? text + ", timed out" : text;
}

// A character as C writes it in quotes: '\t', ' ', 'x'.
std::string quoted_char(char c)
{
    switch (c) {
    case '\t':
        return "'\\t'";
    case '\n':
        return "'\\n'";
    case '\r':
        return "'\\r'";
    case '\'':
        return "'\\''";
    default:
        break;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "'\\x%02x'", static_cast<unsigned char>(c));
        return escaped;
    }
    return std::string("'") + c + "'";
}

// Where `got` first differs from `expected`: "line L, column C: expected
// 'x', got 'y'", lines and columns counted from 1; empty if they are equal.
std::string first_difference(std::string_view expected, std::string_view got)
{
    const auto [in_expected, in_got] = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
    if (in_expected == expected.end() && in_got == got.end()) {
        return "";
    }
    const auto at = static_cast<std::size_t>(in_expected - expected.begin());
    const std::string_view before = expected.substr(0, at);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const auto shown = [](std::string_view text, std::string_view::const_iterator it) {
        return it == text.end() ? std::string("the end of it") : quoted_char(*it);
    };
    return "line " + std::to_string(line) + ", column " + std::to_string(at - line_start + 1) + ": expected " +
           shown(expected, in_expected) + ", got " + shown(got, in_got);
}

} // namespace

void PrintTo(const Outcome& outcome, std::ostream* os)
{
    *os << "{out " << testing::PrintToString(outcome.out) << ", err " << testing::PrintToString(outcome.err)
        << ", status " << status_text(outcome) << "}";
}

testing::AssertionResult same_run(const char*, const char*, const char*, std::string_view input,
                                  const Outcome& expected, const Outcome& got)
{
    if (expected == got) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "input:    " << testing::PrintToString(std::string(input)) << "\n";
    failure << "expected: out " << testing::PrintToString(expected.out) << "\n"
            << "          err " << testing::PrintToString(expected.err) << "\n"
            << "          status " << status_text(expected) << "\n";
    failure << "got:      out " << testing::PrintToString(got.out) << "\n"
            << "          err " << testing::PrintToString(got.err) << "\n"
            << "          status " << status_text(got) << "\n";
    if (const std::string where = first_difference(expected.out, got.out); !where.empty()) {
        failure << "standard output differs first at " << where << "\n";
    }
    if (const std::string where = first_difference(expected.err, got.err); !where.empty()) {
        failure << "standard error differs first at " << where << "\n";
    }
    if (got.timed_out && !expected.timed_out) {
        failure << "the program was still running at the deadline, and was killed then\n";
    } else if (expected.out == got.out && expected.err == got.err && got.status != 0 && expected.status == 0) {
        failure << "the output is right, but the exit status is not 0: main returns something else "
                   "(in C, `void main`, or an `int main` without `return 0;`)\n";
    }
    return failure;
}

testing::AssertionResult same_shown(const char*, const char*, const char*, std::string_view input,
                                    std::string_view expected, std::string_view got)
{
    if (expected == got) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "typed so far: " << testing::PrintToString(std::string(input)) << "\n"
                                       << "expected on the screen: " << testing::PrintToString(std::string(expected))
                                       << "\n"
                                       << "got:                    " << testing::PrintToString(std::string(got))
                                       << "\n"
                                       << "the screen differs first at " << first_difference(expected, got) << "\n";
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
