#include "verdict.hpp"

#include "exercise/labels.hpp"
#include "text.hpp"

#include <algorithm>
#include <cstdlib>

namespace check {
namespace {

// The line of a failure that tells the difference: where the output first
// differs, else what the comparison made of it ("the output is right, but
// ..."), else its first line.
std::string one_line(std::string_view message)
{
    std::string first;
    std::string told;
    for (const std::string& line : split(message, '\n')) {
        if (line.find("differs first at") != std::string::npos) {
            return line;
        }
        if (told.empty() && (line.starts_with("the ") || line.starts_with("its "))) {
            told = line;
        }
        if (first.empty() && !line.empty()) {
            first = line;
        }
    }
    return told.empty() ? first : told;
}

// What a failure's message shows of the run that came, each stream as
// the message quotes it ("got:      out \"...\"", "          err
// \"...\"", "          status 1"), with the output expected; the lines
// that it says besides.
struct Shown {
    std::string expected_out;
    std::string out;
    std::string err;
    std::string status;
    std::vector<std::string> lines;
};

Shown shown_by(std::string_view message)
{
    Shown shown;
    bool got = false;
    for (const std::string& line : split(message, '\n')) {
        shown.lines.push_back(line);
        if (line.starts_with("expected: out ")) {
            shown.expected_out = line.substr(14);
        } else if (line.starts_with("got:      out ")) {
            got = true;
            shown.out = line.substr(14);
        } else if (got && line.starts_with("          err ")) {
            shown.err = line.substr(14);
        } else if (got && line.starts_with("          status ")) {
            shown.status = line.substr(17);
            got = false;
        }
    }
    return shown;
}

bool says(const Shown& shown, std::string_view words)
{
    return std::any_of(shown.lines.begin(), shown.lines.end(),
                       [&](const std::string& line) { return line.starts_with(words); });
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the output came as expected but for the last digit of one
// number, by one: "33.408" for "33.409".
bool last_digit_off_by_one(std::string_view expected, std::string_view got)
{
    const auto [in_expected, in_got] = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
    if (in_expected == expected.end() || in_got == got.end() || in_expected == expected.begin()) {
        return false;
    }
    const auto at = static_cast<std::size_t>(in_expected - expected.begin());
    const bool last = at + 1 >= expected.size() || !is_digit(expected[at + 1]);
    const bool last_got = at + 1 >= got.size() || !is_digit(got[at + 1]);
    const int by = expected[at] - got[at];
    return is_digit(expected[at]) && is_digit(got[at]) && last && last_got && (by == 1 || by == -1) &&
           (is_digit(expected[at - 1]) || expected[at - 1] == '.');
}

// A wait at the end: the run waited for input once its output was all
// written, and wrote nothing more once its input ended. A pipe's run cannot
// tell, its output still in the program's buffer when it waits; a
// terminal's, whose read flushes it, can.
bool waited_at_the_end(const CaseResult& failure)
{
    const Shown shown = shown_by(failure.message);
    return failure.ended == harness::ending_word(harness::Ending::waited) && !shown.out.empty() &&
           shown.out == shown.expected_out && failure.message.find("after all it wrote") != std::string::npos;
}

// What a first-year student's hand-in did most often, in plain words, as
// its failure shows it; empty for any other failure.
std::string in_plain_words(const std::string& program, const CaseResult& failure)
{
    const Shown shown = shown_by(failure.message);
    // system("pause"): a shell without it says so on standard error; cmd
    // writes its prompt after the output.
    const bool out_right = !says(shown, "standard output differs");
    const std::string_view expected_open =
        std::string_view(shown.expected_out).substr(0, shown.expected_out.empty() ? 0 : shown.expected_out.size() - 1);
    // cmd takes its commands in any case: system("PAUSE") too.
    std::string err = shown.err;
    std::transform(err.begin(), err.end(), err.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const bool pause_unknown = out_right && err.find("pause: not found") != std::string::npos;
    const bool pause_prompt = !expected_open.empty() && shown.out.starts_with(expected_open) &&
                              shown.out.find("Press any key to continue") != std::string::npos;
    if (waited_at_the_end(failure) || pause_unknown || pause_prompt) {
        return "keeps the window open: the checker's input has no key to press";
    }
    if (says(shown, "the output is right, but the exit status is not 0") && shown.status == "1") {
        return "main returns 1, which says it failed: return 0";
    }
    if ((program == "fahrenheit" || program == "fahrenheit-short") &&
        last_digit_off_by_one(shown.expected_out, shown.out)) {
        return "the exercise computes 1.8 \xC3\x97 c + 32 in two roundings; c * 9 / 5 + 32 rounds differently";
    }
    return "";
}

bool decides(const std::vector<std::string>& required, std::string_view group)
{
    return std::find(required.begin(), required.end(), group) != required.end();
}

std::string how_it_died(const Died& died)
{
    if (died.too_slow) {
        return "too slow: its cases took more than their share of the time that checking one program may take "
               "(--budget), and those not done by then were not judged (a program that sleeps, or waits for a key "
               "at its end?)";
    }
    if (died.refused) {
        return "its test process ended, but its report does not count: " + died.said;
    }
    std::string said = "its test process ended before it reported every case";
    if (died.timed_out) {
        said += ": it was still running after all its cases' time";
    } else if (died.status && *died.status > 128) {
        said += ": it was killed by signal " + std::to_string(*died.status - 128) +
                " (a program that kills its parent, or that runs the machine out of memory?)";
    } else if (died.status) {
        said += ", with status " + std::to_string(*died.status);
    }
    if (!died.said.empty()) {
        said += "; it said: " + died.said;
    }
    return said;
}

} // namespace

const std::vector<VerdictWords>& verdict_words()
{
    static const std::vector<VerdictWords> all{
        {Verdict::passed, "passed", "ok"},
        {Verdict::failed, "failed", "FAIL"},
        {Verdict::does_not_compile, "does not compile", "no-cc"},
        {Verdict::cannot_start, "cannot start", "no-run"},
        {Verdict::not_judged, "not judged", "??"},
        {Verdict::not_handed_in, "not handed in", "-"},
    };
    return all;
}

std::string_view word_of(Verdict verdict)
{
    for (const VerdictWords& words : verdict_words()) {
        if (words.verdict == verdict) {
            return words.word;
        }
    }
    return "";
}

std::string_view cell_of(Verdict verdict)
{
    for (const VerdictWords& words : verdict_words()) {
        if (words.verdict == verdict) {
            return words.cell;
        }
    }
    return "";
}

std::optional<Verdict> verdict_named(std::string_view word)
{
    for (const VerdictWords& words : verdict_words()) {
        if (words.word == word) {
            return words.verdict;
        }
    }
    return std::nullopt;
}

std::string what_it_did(std::string_view ended)
{
    if (ended == harness::ending_word(harness::Ending::output_bound)) {
        return "endless output";
    }
    if (ended == harness::ending_word(harness::Ending::processor_bound)) {
        return "endless loop";
    }
    if (ended == harness::ending_word(harness::Ending::left_running)) {
        return "left processes behind";
    }
    if (ended == harness::ending_word(harness::Ending::deadline)) {
        return "still running at the deadline";
    }
    if (ended == harness::ending_word(harness::Ending::waited)) {
        return "waited for more input";
    }
    if (ended == harness::ending_word(harness::Ending::memory_bound)) {
        return "ran out of memory";
    }
    // "signalled 11": the signal's number after the word.
    const std::string_view signalled = harness::ending_word(harness::Ending::signalled);
    if (ended.starts_with(signalled) && ended.size() > signalled.size() + 1) {
        return "crashed with signal " + std::string(ended.substr(signalled.size() + 1));
    }
    return "";
}

ProgramResult judge(const HandIn& handin, const std::vector<CaseResult>& results, const std::optional<Died>& died,
                    const std::vector<std::string>& required)
{
    ProgramResult result;
    result.handin = handin;
    switch (handin.build) {
    case HandIn::Build::not_handed_in:
        result.verdict = Verdict::not_handed_in;
        return result;
    case HandIn::Build::does_not_compile:
        result.verdict = Verdict::does_not_compile;
        result.detail = handin.message;
        return result;
    case HandIn::Build::cannot_start:
        result.verdict = Verdict::cannot_start;
        result.detail = handin.message;
        return result;
    case HandIn::Build::built:
        break;
    }
    std::vector<CaseResult> advice;
    std::string plain; // the first deciding failure in plain words, if it has any
    for (const CaseResult& one : results) {
        Counts& counts = result.counts[one.group];
        switch (one.kind) {
        case CaseResult::Kind::passed:
            ++counts.passed;
            break;
        case CaseResult::Kind::skipped:
            ++counts.skipped;
            break;
        case CaseResult::Kind::failed:
            ++counts.failed;
            if (!decides(required, one.group)) {
                advice.push_back(one);
                break;
            }
            if (result.failures.empty()) {
                result.detail = one.name + ": " + one_line(one.message);
                result.what_it_did = what_it_did(one.ended);
                plain = in_plain_words(handin.program, one);
            } else if (plain.empty() && result.failures.front().ended == one.ended && waited_at_the_end(one)) {
                // The first waited over a pipe, its output unseen; this
                // one, on a terminal, shows the wait at the end.
                plain = in_plain_words(handin.program, one);
            }
            result.failures.push_back(one);
            break;
        }
    }
    if (!plain.empty()) {
        result.what_it_did = plain;
    }
        result.failures.insert(result.failures.end(), advice.begin(), advice.end());
    for (const exercise::Group& group : exercise::groups()) {
        const auto found = result.counts.find(std::string(group.name));
        if (decides(required, group.name) && found != result.counts.end() && found->second.failed > 0) {
            result.failed_groups.emplace_back(group.name);
        }
    }
    // Too slow to finish, a program that already failed a case that
    // decides has failed all the same; any other that died is not judged.
    if (died && !(died->too_slow && !result.failed_groups.empty())) {
        result.verdict = Verdict::not_judged;
        result.detail = how_it_died(*died);
        result.what_it_did.clear();
    } else if (!result.failed_groups.empty()) {
        result.verdict = Verdict::failed;
    } else {
        result.verdict = Verdict::passed;
    }
    return result;
}

bool passed_all(const StudentResult& student)
{
    return !student.programs.empty() &&
           std::all_of(student.programs.begin(), student.programs.end(),
                       [](const ProgramResult& program) { return program.verdict == Verdict::passed; });
}

double score(const StudentResult& student, const CheckResult& check)
{
    double points = 0;
    for (const ProgramResult& program : student.programs) {
        if (program.verdict == Verdict::passed) {
            const auto found = check.points.find(program.handin.program);
            points += found == check.points.end() ? 0 : found->second;
        }
    }
    return points;
}

double most_points(const CheckResult& check)
{
    double points = 0;
    for (const auto& [program, worth] : check.points) {
        points += worth;
    }
    return points;
}

} // namespace check
