// The harness's public words, the same on every platform: a whole run, a
// dialogue, how a run ended and how its streams read, all in the context
// that the caller gives.
#include "program_run.hpp"

#include "session.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace harness {
namespace {

#ifdef _WIN32
constexpr bool on_windows = true;
#else
constexpr bool on_windows = false;
#endif

// A path, rather than the name of a program of the folder under test: it
// names a folder, with the platform's separators.
bool is_path(std::string_view program)
{
    return program.find_first_of(on_windows ? "/\\" : "/") != std::string_view::npos;
}

std::filesystem::path path_of(const std::string& utf8)
{
    return std::filesystem::path(reinterpret_cast<const char8_t*>(utf8.c_str()));
}

std::atomic<unsigned> scratches_made{0};

} // namespace

std::string_view ending_word(Ending ending)
{
    switch (ending) {
    case Ending::exited:
        return "exited";
    case Ending::signalled:
        return "signalled";
    case Ending::deadline:
        return "deadline";
    case Ending::output_bound:
        return "output-bound";
    case Ending::processor_bound:
        return "processor-bound";
    case Ending::left_running:
        return "left-running";
    case Ending::waited:
        return "waited-for-input";
    case Ending::memory_bound:
        return "memory-bound";
    }
    return "exited";
}

Ending Outcome::ending() const
{
    switch (reached) {
    case Bound::output:
        return Ending::output_bound;
    case Bound::processor:
        return Ending::processor_bound;
    case Bound::holders:
        return Ending::left_running;
    case Bound::input:
        return Ending::waited;
    case Bound::memory:
        return Ending::memory_bound;
    case Bound::none:
        break;
    }
    if (timed_out) {
        return Ending::deadline;
    }
    // 128 and a signal's number, of which Linux has 64; a status above
    // that is a program's own (exit(-1) gives 255).
    constexpr int last_signal = 64;
    return status && *status > 128 && *status <= 128 + last_signal ? Ending::signalled : Ending::exited;
}

std::string backend::processor_bound(std::chrono::seconds processor)
{
    return "used more than " + std::to_string(processor.count()) + " s of processor time: an endless loop?";
}

std::string backend::memory_bound(std::size_t memory)
{
    const std::string what = memory > 0 ? "more than " + amount(memory) + " of memory" : "all the memory the check may take";
    return "used " + what + ", its processes together: the kernel ended one of them";
}

std::string backend::waited_for_more_input(bool wrote_more)
{
    return wrote_more ? "waited for more input than it was given, which never came: its input was ended then, and it "
                        "wrote more"
                      : "waited for more input than it was given, which never came, after all it wrote: its input was "
                        "ended then";
}

std::string amount(std::size_t bytes)
{
    constexpr std::size_t kibibyte = 1024;
    if (bytes >= kibibyte * kibibyte * kibibyte && bytes % (kibibyte * kibibyte * kibibyte) == 0) {
        return std::to_string(bytes / (kibibyte * kibibyte * kibibyte)) + " GiB";
    }
    if (bytes >= kibibyte * kibibyte && bytes % (kibibyte * kibibyte) == 0) {
        return std::to_string(bytes / (kibibyte * kibibyte)) + " MiB";
    }
    if (bytes >= kibibyte && bytes % kibibyte == 0) {
        return std::to_string(bytes / kibibyte) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

bool backend::confined(const Context& context, const Run& how)
{
    return how.confined.value_or(context.confinement.on);
}

backend::Launch backend::launch(const Context& context, std::string_view program,
                                const std::vector<std::string>& args, bool confined, const Scratch* scratch)
{
    const std::string path = is_path(program) ? std::string(program)
                                              : context.program_dir + "/" + std::string(program) + (windows_programs(context) ? ".exe" : "");
    // A launcher, or a sandbox, would start and say in its own words that
    // the program is not there: said here, as a start without one says it.
    if (!context.launcher.empty() || confined) {
        std::error_code error;
        if (!std::filesystem::exists(path_of(path), error)) {
            const std::error_code missing = error ? error : std::make_error_code(std::errc::no_such_file_or_directory);
            throw std::runtime_error("cannot start " + path + ": " + missing.message());
        }
    }
    Launch launch{.words = context.launcher, .bounds = context.bounds};
    std::string started = path;
    if (context.wine) {
        if (!confined) {
            throw std::runtime_error("cannot start " + path + ": a Windows program runs under Wine in a sandbox only");
        }
        launch.words.clear();
        launch.wine = &*context.wine;
    }
    if (confined) {
        launch.confinement = &context.confinement;
        launch.program = path;
        if (context.wine) {
            started = wine_handin_inside + std::filesystem::path(path_of(path)).filename().string();
        } else if (!on_windows) {
            started = path_in_sandbox(path);
        }
        if (scratch != nullptr) {
            launch.working_folder = scratch->path();
            launch.environment = confined_environment(scratch->path());
        }
    }
    launch.words.push_back(started);
    launch.words.insert(launch.words.end(), args.begin(), args.end());
    return launch;
}

backend::Scratch::Scratch(const std::string& under_setting)
{
    const std::filesystem::path under =
        under_setting.empty() ? std::filesystem::temp_directory_path() : path_of(under_setting);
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
    std::filesystem::remove_all(path_of(path_), ignored);
}

Outcome run(const Context& context, std::string_view program, const Run& how)
{
    const backend::milliseconds limit = how.time_limit > backend::milliseconds::zero() ? how.time_limit
                                                                                        : context.time_limit;
    const bool confined = backend::confined(context, how);
    std::optional<backend::Scratch> scratch;
    if (confined && on_windows) {
        scratch.emplace(context.confinement.scratch_under);
    }
    backend::Exchange exchange(
        backend::start(backend::launch(context, program, how.args, confined, scratch ? &*scratch : nullptr), how),
        backend::Clock::now() + limit, context.bounds);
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
    // Input held open, a program that waits for more is ended at that read
    // where the platform shows it, rather than at the deadline.
    return exchange.finish(how.stdin_as == Input::held_open);
}

Dialogue::Dialogue(const Context& context, std::string_view program, Over over, const std::vector<std::string>& args)
{
    const bool confined = context.confinement.on;
    if (confined && on_windows) {
        scratch_ = std::make_unique<backend::Scratch>(context.confinement.scratch_under);
    }
    const backend::Launch launch = backend::launch(context, program, args, confined, scratch_.get());
    if (over == Over::terminal) {
        session_ = backend::terminal_session(launch, context);
    } else {
        session_ = std::make_unique<backend::StreamSession>(backend::start(launch, {}), context, 0);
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
    // Anything that it wrongly writes ahead of its read shows before the
    // read: where the platform shows the read, all it wrote is there once
    // it waits; elsewhere it gets a moment to show up.
    const auto settled = std::min(deadline, backend::Clock::now() + backend::settle_time);
    while (open && backend::Clock::now() < settled) {
        if (session_->sees_reads() && session_->waits_for_input()) {
            open = session_->look(shown, backend::Clock::now());
            break;
        }
        open = session_->look(shown, session_->sees_reads() ? std::min(settled, backend::Clock::now() + backend::poll_interval)
                                                            : settled);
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

Outcome clean_run(const Context& context, std::string_view output)
{
    return {.out = lines(context, output), .err = "", .status = 0, .timed_out = false};
}

std::string lines(const Context& context, std::string_view text)
{
    const bool windows = windows_programs(context);
    std::string written;
    for (const char c : text) {
        if (c == '\n' && windows) {
            written += '\r';
        }
        written += c;
    }
    return written;
}

std::string plain_lines(const Context& context, std::string_view written)
{
    const bool windows = windows_programs(context);
    std::string text;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (!(windows && written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n')) {
            text += written[i];
        }
    }
    return text;
}

bool windows_programs(const Context& context)
{
    return on_windows || context.wine.has_value();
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
