// The harness's public words, the same on every platform: the run settings
// that the environment gives, a whole run, a dialogue, and the facts of the
// build (its programs, their platform and runtime).
#include "program_run.hpp"

#include "session.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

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

namespace {

// A whole number of a setting, or `otherwise` where it is not set.
unsigned long long whole_setting(const char* name, unsigned long long otherwise)
{
    const std::optional<std::string> value = backend::environment_variable(name);
    if (!value || value->empty()) {
        return otherwise;
    }
    char* end = nullptr;
    const unsigned long long number = std::strtoull(value->c_str(), &end, 10);
    if (*end != '\0' || value->front() == '-') {
        throw std::runtime_error(std::string(name) + " is not a whole number: " + *value);
    }
    return number;
}

// The folder that use_program_dir() set, if any.
std::mutex program_dir_mutex;
std::string program_dir_set;

std::string program_dir_in_use()
{
    const std::lock_guard lock(program_dir_mutex);
    return program_dir_set;
}

} // namespace

void use_program_dir(std::string folder)
{
    const std::lock_guard lock(program_dir_mutex);
    program_dir_set = std::move(folder);
}

backend::milliseconds backend::time_limit()
{
    // CTest gives the build's setting; a test executable run by hand, 20 s.
    const unsigned long long seconds = whole_setting("PROGRAM_TIME_LIMIT", 20);
    if (seconds == 0) {
        throw std::runtime_error("PROGRAM_TIME_LIMIT is not a number of seconds: 0");
    }
    return std::chrono::seconds{seconds};
}

backend::Bounds backend::bounds()
{
    // The build's settings, or the same by default (README).
    constexpr unsigned long long mebibyte = 1024 * 1024;
    return {.output = static_cast<std::size_t>(whole_setting("PROGRAM_OUTPUT_LIMIT", mebibyte)),
            .processor = std::chrono::seconds{whole_setting("PROGRAM_CPU_LIMIT", 2)},
            .memory = static_cast<std::size_t>(whole_setting("PROGRAM_MEMORY_LIMIT", 1024) * mebibyte),
            .processes = static_cast<unsigned>(whole_setting("PROGRAM_PROCESS_LIMIT", 64))};
}

std::string backend::processor_bound(std::chrono::seconds processor)
{
    return "used more than " + std::to_string(processor.count()) + " s of processor time: an endless loop?";
}

std::string backend::amount(std::size_t bytes)
{
    constexpr std::size_t kibibyte = 1024;
    if (bytes >= kibibyte * kibibyte && bytes % (kibibyte * kibibyte) == 0) {
        return std::to_string(bytes / (kibibyte * kibibyte)) + " MiB";
    }
    if (bytes >= kibibyte && bytes % kibibyte == 0) {
        return std::to_string(bytes / kibibyte) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::vector<std::string> backend::command_line(std::string_view program, const std::vector<std::string>& args,
                                               const Scratch* scratch)
{
    // The launcher's words, if any, separated by "|" so that one may hold blanks.
    std::vector<std::string> words = split(backend::environment_variable("PROGRAM_LAUNCHER").value_or(""), '|');
    std::string program_dir = program_dir_in_use();
    if (program_dir.empty()) {
        program_dir = backend::environment_variable("PROGRAM_DIR").value_or("");
    }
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
    if (scratch != nullptr) {
        // The launcher confined with the program.
        const std::vector<std::string> confining = confining_words(scratch->path());
        words.insert(words.begin(), confining.begin(), confining.end());
    }
    words.push_back(path);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

namespace {

std::atomic<unsigned> scratches_made{0};

} // namespace

backend::Scratch::Scratch()
{
    const std::optional<std::string> base = environment_variable("PROGRAM_SCRATCH");
    const std::filesystem::path under = base && !base->empty()
                                            ? std::filesystem::path(reinterpret_cast<const char8_t*>(base->c_str()))
                                            : std::filesystem::temp_directory_path();
    for (;;) {
        const std::filesystem::path folder =
            under / ("run-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                     std::to_string(scratches_made++));
        std::filesystem::create_directories(under);
        if (std::filesystem::create_directory(folder)) {
            const std::u8string utf8 = folder.u8string();
            path_.assign(utf8.begin(), utf8.end());
            return;
        }
    }
}

backend::Scratch::~Scratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(reinterpret_cast<const char8_t*>(path_.c_str())), ignored);
}

bool backend::confined_by_setting()
{
    return environment_variable("PROGRAM_CONFINED").value_or("") == "1";
}

std::string helper_program()
{
    return std::string(helper_path);
}

std::string helper_copy_program()
{
    return std::string(helper_copy_path);
}


Outcome run(std::string_view program, const Run& how)
{
    const backend::milliseconds limit = how.time_limit > backend::milliseconds::zero() ? how.time_limit
                                                                                        : backend::time_limit();
    backend::Bounds bounds = how.harness_own ? backend::Bounds{} : backend::bounds();
    std::optional<backend::Scratch> scratch;
    if (!how.harness_own && how.confined.value_or(backend::confined_by_setting())) {
        scratch.emplace();
        bounds.working_folder = scratch->path();
    }
    backend::Exchange exchange(
        backend::start(backend::command_line(program, how.args, scratch ? &*scratch : nullptr), how, bounds),
        backend::Clock::now() + limit, bounds.output);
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
        auto next_look = backend::Clock::now();
        // Where the platform shows the program blocked in a read of its
        // input, that moment ends the wait.
        for (std::size_t seen = exchange.out().size(); seen < how.output_limit; seen = exchange.out().size()) {
            const auto until = std::min(exchange.deadline(), backend::Clock::now() + backend::silence_limit);
            bool waits = false;
            const auto more_or_waits = [&] {
                if (exchange.out().size() != seen) {
                    return true;
                }
                const auto now = backend::Clock::now();
                if (now >= next_look) {
                    next_look = now + backend::wait_look_interval;
                    waits = exchange.waits_for_input();
                }
                return waits;
            };
            if (!exchange.collect(until, more_or_waits) || exchange.out().size() == seen) {
                // What it wrote before it began to wait.
                exchange.collect(backend::Clock::now(), [] { return false; });
                if (exchange.out().size() == seen) {
                    break;
                }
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
    backend::Bounds bounds = backend::bounds();
    if (backend::confined_by_setting()) {
        scratch_ = std::make_unique<backend::Scratch>();
        bounds.working_folder = scratch_->path();
    }
    const std::vector<std::string> words = backend::command_line(program, args, scratch_.get());
    if (over == Over::terminal) {
        session_ = backend::terminal_session(words, bounds);
    } else {
        session_ = std::make_unique<backend::StreamSession>(backend::start(words, {}, bounds), 0);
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
    // Until all of `expected` shows, or something else does, or the program
    // waits for its answer (where that can be seen), or nothing new has
    // shown for a while: a program that waits for its answer writes
    // nothing more, and what it showed is all it will show then.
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
        open = session_->look(shown, std::min(until, backend::Clock::now() + backend::wait_look_interval));
        if (shown != before) {
            last_change = backend::Clock::now();
        } else if (open && session_->waits_for_input()) {
            // It waits for its answer: all it wrote before it began to wait
            // is there to be read now.
            open = session_->look(shown, backend::Clock::now());
            if (shown == before) {
                break;
            }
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

std::string plain_lines(std::string_view written)
{
    std::string text;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (!(on_windows && written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n')) {
            text += written[i];
        }
    }
    return text;
}

std::optional<std::string> setting(const char* name)
{
    return backend::environment_variable(name);
}

std::vector<std::string> built_programs()
{
    return split(program_names, ',');
}

bool windows_programs()
{
    return on_windows;
}

namespace {

// The runtime that use_runtime() set, if any; else the build's.
std::atomic<int> runtime_in_use{-1};

} // namespace

Runtime runtime()
{
    if (const int set = runtime_in_use.load(); set >= 0) {
        return static_cast<Runtime>(set);
    }
    constexpr std::string_view name = PROGRAM_RUNTIME;
    return name == "ucrt" ? Runtime::ucrt : name == "mingw" ? Runtime::mingw : Runtime::glibc;
}

void use_runtime(Runtime runtime)
{
    runtime_in_use = static_cast<int>(runtime);
}

std::string PerRuntime::get() const
{
    switch (runtime()) {
    case Runtime::mingw:
        return mingw;
    case Runtime::ucrt:
        return ucrt_on_wine != nullptr && on_wine() ? ucrt_on_wine : ucrt;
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