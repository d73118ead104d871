// The parts of the harness that are the same on every platform.
#include "program_run.hpp"

#include "backend.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace harness {
namespace {

// Set by the build: where the programs are, which they are, and what
// starts them.
constexpr std::string_view program_dir = PROGRAM_DIR;
constexpr std::string_view program_names = PROGRAM_NAMES; // separated by commas
constexpr std::string_view program_launcher = PROGRAM_LAUNCHER;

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
    words.push_back(std::string(program_dir) + "/" + std::string(program) + (on_windows ? ".exe" : ""));
    words.insert(words.end(), args.begin(), args.end());
    return words;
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
