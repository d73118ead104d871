/*
 * Orders a check's work and keeps the counts behind the terminal's progress line. started and
 * ended put a process into running_ and take it out under the same number, so a number must not be
 * reused while its process runs. line builds the text from those counts and passes it through
 * fitted, which cuts it to the terminal's width.
 */
#include "progress.hpp"

#include "text.hpp"

#include <algorithm>

namespace check {

bool starts_before(const Weighed& a, const Weighed& b)
{
    if (a.student != b.student) {
        return a.student < b.student;
    }
    if (a.builds != b.builds) {
        return a.builds;
    }
    // Equal work compares false both ways, the strict order that the standard sorts and heaps
    // need.
    return a.cost > b.cost;
}

void Progress::started(std::size_t process, std::string whose, Clock::time_point at)
{
    running_[process] = {std::move(whose), at};
}

void Progress::ended(std::size_t process, std::size_t cases)
{
    running_.erase(process);
    cases_done_ += cases;
}

std::string Progress::line(Clock::time_point now, std::size_t columns) const
{
    std::string text;
    if (students_ > 0) {
        text = std::to_string(students_done_) + "/" + std::to_string(students_) + " students, ";
    }
    text += std::to_string(cases_done_) + "/" + std::to_string(cases_) + " cases";
    // The earliest start is the longest run; with nothing running this is end().
    const auto longest = std::min_element(running_.begin(), running_.end(), [](const auto& a, const auto& b) {
        return a.second.since < b.second.since;
    });
    if (longest != running_.end()) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - longest->second.since).count();
        text += "; running longest: " + longest->second.whose + ", " + std::to_string(seconds) + " s";
    }
    return fitted(text, columns);
}

std::string fitted(const std::string& text, std::size_t columns)
{
    std::string cut;
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        // One character: its lead byte and the bytes that continue it.
        std::size_t end = at + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
        const std::string_view character(text.data() + at, end - at);
        width += display_width(character);
        // Tested before the character is added, so one two columns wide with a single column left
        // is dropped whole.
        if (width > columns) {
            break;
        }
        cut += character;
        at = end;
    }
    return cut;
}

} // namespace check
