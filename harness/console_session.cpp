// A dialogue on a Windows console: the console host holds the console,
// starts the program there, types what this session sends it and sends
// back the screen, which this session renders as the console shows it. On
// Windows, and on Linux for a Windows program under Wine.
#include "session.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace harness::backend {
namespace {

// The console's rendering of rows of cells: the rows up to the cursor's,
// each without the blanks at its end, but the cursor's row as far as the
// cursor.
std::string rendered(const std::vector<std::string>& rows, std::size_t cursor)
{
    std::string shown;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::string& cells = rows[row];
        const std::size_t end = cells.find_last_not_of(' ') + 1; // 0 for a blank row
        if (row + 1 == rows.size()) {
            shown += cells.substr(0, std::max(end, cursor));
        } else {
            shown += cells.substr(0, end) + "\n";
        }
    }
    return shown;
}

// A dialogue on a console that the console host holds: the host starts the
// program there, types what this session sends and sends back the screen.
class ConsoleSession : public Session {
public:
    ConsoleSession(Started host, const Launch& launch, const Context& context)
        : host_(std::move(host), Clock::now() + context.time_limit, Bounds{.output = 0, .processor = launch.bounds.processor}),
          processor_(launch.bounds.processor), context_(context)
    {
        if (!next_screen()) {
            throw std::runtime_error("the console host did not start: " + host_.err());
        }
    }

    Clock::time_point deadline() const override { return host_.deadline(); }
    std::size_t width() const override { return width_; }

    std::string as_shown(std::string_view written) const override
    {
        // A tab moves to the next multiple of 8, "\r" returns to the row's
        // start, and a row that is full goes on in the next at once.
        std::vector<std::string> rows{std::string(width_, ' ')};
        std::size_t column = 0;
        for (const char c : lines(context_, written)) {
            if (c == '\r') {
                column = 0;
                continue;
            }
            if (c == '\n') {
                rows.emplace_back(width_, ' ');
                column = 0;
                continue;
            }
            if (c == '\t') {
                column = std::min(width_, (column / 8 + 1) * 8);
            } else {
                rows.back()[column++] = c;
            }
            if (column == width_) {
                rows.emplace_back(width_, ' ');
                column = 0;
            }
        }
        return rendered(rows, column);
    }

    bool look(std::string& shown, Clock::time_point until) override
    {
        std::this_thread::sleep_until(std::min(until, Clock::now() + poll_interval));
        host_.type("S\n");
        const bool answered = next_screen();
        shown = screen_;
        return answered;
    }

    void type(std::string_view text) override
    {
        host_.type("K " + std::to_string(text.size()) + "\n" + std::string(text));
    }

    Outcome finish(bool end_input) override
    {
        // Each new screen while the host waits for the program's end, then
        // the last: what the program showed is kept if the deadline ends it.
        // With its input held open, the host ends that input once the
        // program waits for more than it was given (see still_for), as
        // where a read shows.
        host_.type(end_input ? "E\n"
                             : "H " + std::to_string(still_for.count()) + " " + std::to_string(silence_limit.count()) +
                                   "\n");
        std::optional<std::string> before_the_end; // what it showed when its input was ended
        while (next_screen() && !last_) {
            if (input_ended_ != 0 && !before_the_end) {
                before_the_end = screen_;
            }
        }
        Outcome outcome = host_.finish();
        outcome.out = screen_; // as last seen, if the program ran past the deadline
        // It read that end: it did wait. (One that was only still, and
        // ended without reading it, ended by itself.)
        if (input_ended_ == 2 && before_the_end && outcome.bound.empty()) {
            outcome.bound = waited_for_more_input(screen_ != *before_the_end);
            outcome.reached = Bound::input;
            outcome.timed_out = false;
        }
        if (used_up_ && outcome.bound.empty()) {
            outcome.bound = processor_bound(processor_);
            outcome.reached = Bound::processor;
        }
        return outcome;
    }

    // Its processor time, as the host tells it, and the screen still for a while.
    bool waits_for_input() override
    {
        const auto now = Clock::now();
        if (processor_ms_ != still_ms_ || screen_ != still_screen_) {
            still_ms_ = processor_ms_;
            still_screen_ = screen_;
            still_since_ = now;
            return false;
        }
        return now - still_since_ >= still_for;
    }

private:
    // Takes the host's next answer, a screen, as what the console shows;
    // false if none came before the deadline.
    bool next_screen()
    {
        std::size_t header_end = 0;
        std::size_t size = 0;
        const auto complete = [&] {
            replies_ += host_.take_out();
            header_end = replies_.find('\n');
            if (header_end == std::string::npos) {
                return false;
            }
            size = std::stoul(replies_.substr(0, header_end));
            return replies_.size() > header_end + size;
        };
        if (!host_.collect(host_.deadline(), complete) || !complete()) {
            return false;
        }
        const std::string payload = replies_.substr(header_end + 1, size);
        replies_.erase(0, header_end + 1 + size);

        // "<width> <cursor column> <cursor row> <rows> <processor ms>
        // <ended by it> <last> <input ended>\n", then the cells.
        const std::size_t cells = payload.find('\n') + 1;
        std::size_t column = 0;
        std::size_t row = 0;
        std::size_t height = 0;
        long long used = 0;
        int used_up = 0;
        int last = 0;
        int input_ended = 0;
        if (std::sscanf(payload.c_str(), "%zu %zu %zu %zu %lld %d %d %d", &width_, &column, &row, &height, &used,
                        &used_up, &last, &input_ended) != 8 ||
            width_ == 0) {
            throw std::runtime_error("the console host's screen is garbled");
        }
        processor_ms_ = used;
        used_up_ = used_up_ || used_up != 0;
        last_ = last != 0;
        input_ended_ = input_ended;
        // On the last row, the next line end scrolls the first out of reach.
        if (row + 1 >= height) {
            throw std::runtime_error("the program wrote more than the console's " + std::to_string(height) +
                                     " rows hold");
        }
        std::vector<std::string> rows;
        for (std::size_t at = cells; at < payload.size(); at += width_) {
            rows.push_back(payload.substr(at, width_));
        }
        screen_ = rendered(rows, column);
        return true;
    }

    Exchange host_;
    std::chrono::seconds processor_;
    Context context_;
    std::string replies_; // what the host has sent and this has not yet taken
    std::size_t width_ = 0;
    std::string screen_;
    long long processor_ms_ = 0; // the program's, as the host last told it
    bool used_up_ = false;
    bool last_ = false; // the host's last screen, sent once the program has ended
    int input_ended_ = 0; // as the host last told it: 1 once it ended the input, 2 once that end was read
    // The processor time and screen last seen changing, and when.
    long long still_ms_ = -1;
    std::string still_screen_;
    Clock::time_point still_since_{};
};

} // namespace

std::unique_ptr<Session> console_session(Started host, const Launch& launch, const Context& context)
{
    return std::make_unique<ConsoleSession>(std::move(host), launch, context);
}

} // namespace harness::backend
