// How a run is compared with the one expected, and how a difference reads.
#include "expect.hpp"

#include "setting.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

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

// Where `got` first differs from `expected`, told by `differ` in the
// student's own text: the "\r" that a Windows C runtime writes before each
// "\n" is none of the student's, so the difference is found with each of
// those line ends as "\n" (which leaves every line and column as it was),
// unless the two differ there alone. Empty if they do not differ.
template <typename Differ>
std::string told_difference(std::string_view expected, std::string_view got, Differ differ)
{
    const std::string raw = differ(expected, got);
    const harness::Context& context = setting().context;
    if (raw.empty() || !harness::windows_programs(context)) {
        return raw;
    }
    const std::string plain = differ(harness::plain_lines(context, expected), harness::plain_lines(context, got));
    return plain.empty() ? raw : plain;
}

std::string told_difference(std::string_view expected, std::string_view got)
{
    return told_difference(expected, got, first_difference);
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

namespace {

// What a failure says of the run that came, beside what it takes from the
// outcome itself: its standard output and status as shown, and where that
// output first differs from the one expected (empty if it does not), or
// else, if given, what is said of it instead.
struct Came {
    std::string out;
    std::string status;
    std::string out_differs;
    std::string out_same;
};

testing::AssertionResult failure_of(std::string_view input, const Outcome& expected, const Outcome& got,
                                    const Came& came)
{
    keep_ending(got);
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "input:    " << shown(input) << "\n";
    failure << "expected: out " << shown(expected.out) << "\n"
            << "          err " << shown(expected.err) << "\n"
            << "          status " << status_text(expected) << "\n";
    failure << "got:      out " << came.out << "\n"
            << "          err " << shown(got.err) << "\n"
            << "          status " << came.status << "\n";
    if (!came.out_differs.empty()) {
        failure << "standard output differs first at " << came.out_differs << "\n";
    } else if (!came.out_same.empty()) {
        failure << came.out_same << "\n";
    }
    if (const std::string where = told_difference(expected.err, got.err); !where.empty()) {
        failure << "standard error differs first at " << where << "\n";
    }
    const bool out_right = came.out_differs.empty();
    if (!got.bound.empty()) {
        failure << "the program " << got.bound << "\n";
    } else if (got.timed_out && !expected.timed_out) {
        failure << "the program was still running at the deadline, and was killed then\n";
    } else if (out_right && expected.err == got.err && got.status != 0 && expected.status == 0) {
        failure << "the output is right, but the exit status is not 0: main returns something else "
                   "(in C, `void main`, or an `int main` without `return 0;`)\n";
    } else if (out_right && expected.err.empty() && !got.err.empty()) {
        failure << "the output is right, but the program wrote to standard error too\n";
    }
    return failure;
}

} // namespace

namespace {

// What stands in a failure for a number that came where any may, and for
// a status that main left rather than returned.
constexpr char open_number_mark = '#';

// Whether scanf could read a number from `input`: digits, or the words of
// an infinity or a not-a-number.
bool holds_a_number(std::string_view input)
{
    std::string lower(input);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find_first_of("0123456789") != std::string::npos || lower.find("inf") != std::string::npos ||
           lower.find("nan") != std::string::npos;
}

// Whether `got` ended with a status that no `return` of the exercise's
// gives: `void main`'s, or an `int main` without `return 0;`, which is what
// the last call left, such as the count of what printf wrote, digits of
// never-set memory among them.
bool status_main_left(const Outcome& got)
{
    return got.ending() == harness::Ending::exited && got.status != 0 && got.status != 1;
}

} // namespace

testing::AssertionResult same_run(const char*, const char*, const char*, std::string_view input,
                                  const Outcome& expected, const Outcome& got)
{
    if (expected == got) {
        return testing::AssertionSuccess();
    }
    // With nothing to read, what main left may hold what the program never
    // set: shown as the mark, for a failure to say the same from run to run.
    const bool status_open = setting().handins && !holds_a_number(input) && status_main_left(got);
    testing::AssertionResult failure =
        failure_of(input, expected, got,
                   {.out = shown(got.out), .status = status_open ? std::string(1, open_number_mark) : status_text(got),
                    .out_differs = told_difference(expected.out, got.out), .out_same = ""});
    if (status_open) {
        failure << "nothing could be read here, so what came shows its exit status as " << open_number_mark << "\n";
    }
    return failure;
}

namespace {

// The length of the number that starts at `at` in `text`, with the blanks
// before it, if one does (else 0): optional blanks and sign, then digits
// with or without decimals and an exponent (what %g prints of a tiny or
// huge value: "6.9e-310"), or a runtime's text of an infinity or a
// not-a-number ("inf", "nan", "-nan(ind)", "1.#INF00"). Always the longest.
std::size_t number_length(std::string_view text, std::size_t at)
{
    const auto is_digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    const auto is_upper = [&](std::size_t i) { return i < text.size() && text[i] >= 'A' && text[i] <= 'Z'; };
    const auto is_lower = [&](std::size_t i) { return i < text.size() && text[i] >= 'a' && text[i] <= 'z'; };
    const auto is = [&](std::size_t i, char c) { return i < text.size() && text[i] == c; };
    std::size_t i = at;
    while (is(i, ' ')) {
        ++i;
    }
    if (is(i, '-') || is(i, '+')) {
        ++i;
    }
    if (text.substr(i, 3) == "inf") {
        return i + 3 - at;
    }
    if (text.substr(i, 3) == "nan") {
        std::size_t end = i + 3;
        if (is(end, '(')) {
            std::size_t j = end + 1;
            while (is_lower(j)) {
                ++j;
            }
            if (j > end + 1 && is(j, ')')) {
                end = j + 1;
            }
        }
        return end - at;
    }
    if (!is_digit(i)) {
        return 0;
    }
    std::size_t end = i;
    while (is_digit(end)) {
        ++end;
    }
    if (end == i + 1 && is(end, '.') && is(end + 1, '#') && is_upper(end + 2)) {
        std::size_t j = end + 2;
        while (is_upper(j)) {
            ++j;
        }
        while (is_digit(j)) {
            ++j;
        }
        return j - at;
    }
    if (is(end, '.') && is_digit(end + 1)) {
        for (++end; is_digit(end); ++end) {
        }
    }
    if (is(end, 'e') || is(end, 'E')) {
        std::size_t j = end + 1;
        if (is(j, '-') || is(j, '+')) {
            ++j;
        }
        if (is_digit(j)) {
            for (end = j; is_digit(end); ++end) {
            }
        }
    }
    return end - at;
}

// An output in pieces, each a number (with the blanks before it) or a
// character of anything else: what the comparison with numbers open
// compares, piece by piece. Where each number's digits stand does not
// change how it is cut, so neither does memory that a program never set.
struct Piece {
    std::size_t at;
    std::size_t length;
    bool number;
};

std::vector<Piece> pieces(std::string_view text)
{
    std::vector<Piece> all;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t number = number_length(text, at);
        all.push_back({.at = at, .length = number == 0 ? 1 : number, .number = number != 0});
        at += all.back().length;
    }
    return all;
}

bool alike(std::string_view a_text, const Piece& a, std::string_view b_text, const Piece& b)
{
    return a.number ? b.number : !b.number && a_text[a.at] == b_text[b.at];
}

// Where `got` first differs from `expected` with any number in each place
// where `expected` has one: "line L, column C: expected 'x', got a number",
// counted in `expected`'s text as first_difference() counts; empty if it
// does not differ.
std::string first_difference_numbers_open(std::string_view expected, std::string_view got)
{
    const std::vector<Piece> want = pieces(expected);
    const std::vector<Piece> have = pieces(got);
    std::size_t i = 0;
    while (i < want.size() && i < have.size() && alike(expected, want[i], got, have[i])) {
        ++i;
    }
    if (i == want.size() && i == have.size()) {
        return "";
    }
    const std::size_t at = i < want.size() ? want[i].at : expected.size();
    const std::string_view before = expected.substr(0, at);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const auto said = [](std::string_view text, const std::vector<Piece>& of, std::size_t n) {
        if (n == of.size()) {
            return std::string("the end of it");
        }
        return of[n].number ? std::string("a number") : quoted_char(text[of[n].at]);
    };
    return "line " + std::to_string(line) + ", column " + std::to_string(at - line_start + 1) + ": expected " +
           said(expected, want, i) + ", got " + said(got, have, i);
}

// `got` with each of its numbers written as open_number_mark, for a
// failure to show the same whatever memory the program never set held:
// with the blanks of the expected output's number that it stands beside
// where the two outputs line up (the longest run of pieces they share),
// with none elsewhere, since under a field width a number's blanks are as
// many as its digits leave. Lined up in the beginning of `got` alone, as
// much as a failure shows; the rest of it as standing beside none.
std::string masked(std::string_view expected, std::string_view got)
{
    constexpr std::size_t lined_up_at_most = 4000;
    const std::vector<Piece> want = pieces(expected);
    const std::vector<Piece> all = pieces(got);
    const std::size_t have = std::min(all.size(), lined_up_at_most);
    // longest[i][j]: how many pieces want[i...] and all[j...have) share, in order.
    std::vector<std::vector<unsigned>> longest(want.size() + 1, std::vector<unsigned>(have + 1, 0));
    for (std::size_t i = want.size(); i-- > 0;) {
        for (std::size_t j = have; j-- > 0;) {
            longest[i][j] = alike(expected, want[i], got, all[j])
                                ? longest[i + 1][j + 1] + 1
                                : std::max(longest[i + 1][j], longest[i][j + 1]);
        }
    }
    std::string text;
    std::size_t i = 0;
    for (std::size_t j = 0; j < all.size(); ++j) {
        bool beside = false;
        if (j < have) {
            while (i < want.size() && !alike(expected, want[i], got, all[j]) &&
                   longest[i + 1][j] >= longest[i][j + 1]) {
                ++i;
            }
            beside = i < want.size() && alike(expected, want[i], got, all[j]);
        }
        if (!all[j].number) {
            text += got[all[j].at];
        } else {
            if (beside) {
                const std::string_view number = expected.substr(want[i].at, want[i].length);
                text.append(number.substr(0, number.find_first_not_of(' ')));
            }
            text += open_number_mark;
        }
        if (beside) {
            ++i;
        }
    }
    return text;
}

} // namespace

bool same_with_numbers_open(std::string_view expected, std::string_view got)
{
    return first_difference_numbers_open(expected, got).empty();
}

testing::AssertionResult same_run_numbers_open(const char* a, const char* b, const char* c, std::string_view input,
                                               const Outcome& expected, const Outcome& got)
{
    if (!setting().handins) {
        return same_run(a, b, c, input, expected, got);
    }
    const std::string out_differs = told_difference(expected.out, got.out, first_difference_numbers_open);
    if (out_differs.empty() && got.err == expected.err && got.status == expected.status &&
        got.timed_out == expected.timed_out) {
        return testing::AssertionSuccess();
    }
    // What came in a number's place, and a status that main left, are as
    // the never-set memory was: shown as the mark, so that a failure says
    // the same from run to run.
    const std::string out = masked(expected.out, got.out);
    const bool status_open = status_main_left(got);
    const bool any_masked = out != got.out || status_open;
    std::string open = "nothing could be read here, so any number may stand where the expected output has one";
    if (any_masked) {
        open += std::string("; what came shows each number") + (status_open ? ", and its exit status," : "") +
                " as " + open_number_mark;
    }
    return failure_of(input, expected, got,
                      {.out = shown(out), .status = status_open ? std::string(1, open_number_mark) : status_text(got),
                       .out_differs = out_differs,
                       .out_same = "standard output is as expected, with any number where it has one"})
           << open << "\n";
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
                                       << "the screen differs first at " << told_difference(expected, got) << "\n";
}


} // namespace exercise

namespace harness {

void PrintTo(const Outcome& outcome, std::ostream* os)
{
    *os << exercise::described(outcome);
}

} // namespace harness
