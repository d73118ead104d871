// How a run is compared with the one expected, and how a difference reads.
#include "expect.hpp"

#include "setting.hpp"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>

namespace exercise {
namespace {

// A stream as a failure shows it: in C's quotes, its beginning only if it
// is long.
std::string shown(std::string_view text)
{
    constexpr std::size_t shown_at_most = 2000;
    if (text.size() <= shown_at_most) {
        return testing::PrintToString(std::string(text));
    }
    return testing::PrintToString(std::string(text.substr(0, shown_at_most))) + "... (" +
           std::to_string(text.size()) + " bytes in all)";
}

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

// Keeps how the run ended, once for a case: its first failed comparison's.
void keep_ending(const Outcome& got)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) {
        return;
    }
    for (int i = 0; i < test->result()->test_property_count(); ++i) {
        if (std::string_view(test->result()->GetTestProperty(i).key()) == ending_property) {
            return;
        }
    }
    std::string ended(harness::ending_word(got.ending()));
    if (got.ending() == harness::Ending::signalled) {
        ended.append(1, ' ').append(std::to_string(*got.status - 128));
    }
    testing::Test::RecordProperty(ending_property, ended);
}

} // namespace

// An outcome as a failed comparison shows it.
std::string described(const Outcome& outcome)
{
    return "{out " + shown(outcome.out) + ", err " + shown(outcome.err) + ", status " + status_text(outcome) +
           (outcome.bound.empty() ? "" : ", " + outcome.bound) + "}";
}

testing::AssertionResult same_run(const char*, const char*, const char*, std::string_view input,
                                  const Outcome& expected, const Outcome& got)
{
    if (expected == got) {
        return testing::AssertionSuccess();
    }
    keep_ending(got);
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "input:    " << shown(input) << "\n";
    failure << "expected: out " << shown(expected.out) << "\n"
            << "          err " << shown(expected.err) << "\n"
            << "          status " << status_text(expected) << "\n";
    failure << "got:      out " << shown(got.out) << "\n"
            << "          err " << shown(got.err) << "\n"
            << "          status " << status_text(got) << "\n";
    if (const std::string where = first_difference(expected.out, got.out); !where.empty()) {
        failure << "standard output differs first at " << where << "\n";
    }
    if (const std::string where = first_difference(expected.err, got.err); !where.empty()) {
        failure << "standard error differs first at " << where << "\n";
    }
    if (!got.bound.empty()) {
        failure << "the program " << got.bound << "\n";
    } else if (got.timed_out && !expected.timed_out) {
        failure << "the program was still running at the deadline, and was killed then\n";
    } else if (expected.out == got.out && expected.err == got.err && got.status != 0 && expected.status == 0) {
        failure << "the output is right, but the exit status is not 0: main returns something else "
                   "(in C, `void main`, or an `int main` without `return 0;`)\n";
    } else if (expected.out == got.out && expected.err.empty() && !got.err.empty()) {
        failure << "the output is right, but the program wrote to standard error too\n";
    }
    return failure;
}

namespace {

// What stands for a number that the expected output shows: optional blanks
// and sign, digits with or without decimals, or a runtime's text of an
// infinity or a not-a-number.
const std::string any_number = R"( *[-+]?(?:[0-9]+(?:\.[0-9]+)?|inf|nan(?:\([a-z]+\))?|[0-9]\.#[A-Z]+[0-9]*))";

// A pattern that `expected` matches, with each number in it (and the
// blanks before it) standing for any number.
std::regex with_numbers_open(std::string_view expected)
{
    static const std::regex number(R"( *-?(?:[0-9]+(?:\.[0-9]+)?|inf|nan(?:\([a-z]+\))?))");
    std::string pattern;
    const std::string text(expected);
    std::size_t at = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
        for (const char c : text.substr(at, static_cast<std::size_t>(it->position()) - at)) {
            if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
                pattern += '\\';
            }
            pattern += c;
        }
        pattern += any_number;
        at = static_cast<std::size_t>(it->position() + it->length());
    }
    for (const char c : text.substr(at)) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return std::regex(pattern);
}

} // namespace

bool same_with_numbers_open(std::string_view expected, std::string_view got)
{
    return std::regex_match(std::string(got), with_numbers_open(expected));
}

testing::AssertionResult same_run_numbers_open(const char* a, const char* b, const char* c, std::string_view input,
                                               const Outcome& expected, const Outcome& got)
{
    if (setting().handins && got.err == expected.err && got.status == expected.status &&
        got.timed_out == expected.timed_out && same_with_numbers_open(expected.out, got.out)) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult result = same_run(a, b, c, input, expected, got);
    if (!result && setting().handins) {
        result << "nothing could be read here, so any number may stand where the expected output has one\n";
    }
    return result;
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


} // namespace exercise

namespace harness {

void PrintTo(const Outcome& outcome, std::ostream* os)
{
    *os << exercise::described(outcome);
}

} // namespace harness
