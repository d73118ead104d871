#include "report.hpp"

#include "exercise/labels.hpp"
#include "json.hpp"
#include "text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace check {
namespace {

// The widest that the class's table may be, and a row's name column.
constexpr std::size_t table_columns = 100;
constexpr std::size_t name_columns = 20;
constexpr std::size_t cell_columns = 7;

std::string counts_text(const Counts& counts)
{
    std::string text = std::to_string(counts.passed) + "/" + std::to_string(counts.run());
    if (counts.skipped > 0) {
        text += " (" + std::to_string(counts.skipped) + " skipped)";
    }
    return text;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view between)
{
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        text += (i == 0 ? "" : std::string(between)) + pieces[i];
    }
    return text;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, value == std::floor(value) ? "%.0f" : "%g", value);
    return text;
}

// A verdict's word in its colour on a terminal that shows them.
std::string coloured(std::string_view text, Verdict verdict, const Style& style)
{
    if (!style.colour) {
        return std::string(text);
    }
    const char* colour = verdict == Verdict::passed          ? "32"
                         : verdict == Verdict::failed        ? "31"
                         : verdict == Verdict::not_handed_in ? "2"
                                                             : "33";
    return std::string("\x1b[") + colour + "m" + std::string(text) + "\x1b[0m";
}

std::string warnings_text(int warnings)
{
    return std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
}

// "failed: dialogue, prompts, endless loop", "passed", ...
std::string verdict_text(const ProgramResult& program)
{
    std::string said(word_of(program.verdict));
    if (program.verdict == Verdict::failed) {
        said += ": " + joined(program.failed_groups, ", ");
        if (!program.what_it_did.empty()) {
            said += ", " + program.what_it_did;
        }
    }
    return said;
}

// The groups that do not decide.
std::vector<std::string> advice_groups(const CheckResult& check)
{
    std::vector<std::string> advice;
    for (const exercise::Group& group : exercise::groups()) {
        if (std::find(check.required.begin(), check.required.end(), group.name) == check.required.end()) {
            advice.emplace_back(group.name);
        }
    }
    return advice;
}

std::string decided_by(const CheckResult& check)
{
    const std::vector<std::string> advice = advice_groups(check);
    return "Decided by: " + joined(check.required, ", ") + (advice.empty() ? "" : "; advice only: " + joined(advice, ", "));
}

// "5 passed, 1 failed, ..., 0 not handed in": every verdict, the ones
// that none got included.
std::string totals(const std::vector<const StudentResult*>& students)
{
    std::vector<std::string> pieces;
    for (const VerdictWords& words : verdict_words()) {
        int count = 0;
        for (const StudentResult* student : students) {
            count += static_cast<int>(std::count_if(student->programs.begin(), student->programs.end(),
                                                    [&](const ProgramResult& p) { return p.verdict == words.verdict; }));
        }
        pieces.push_back(std::to_string(count) + " " + std::string(words.word));
    }
    return joined(pieces, ", ");
}

std::string checked_on(const CheckResult& check)
{
    return "Checked on " + check.date + " by check-hand-ins " + check.version + (check.windows ? ", for Windows" : "") +
           ".\n";
}

// `text` in lines of at most `width` columns, broken at blanks, each line
// after the first indented by `indent` blanks.
std::string wrapped(std::string_view text, std::size_t width, std::size_t indent)
{
    std::string out;
    std::string line;
    for (const std::string& word : split(text, ' ')) {
        if (!line.empty() && display_width(line) + 1 + display_width(word) > width) {
            out += line + "\n";
            line = std::string(indent, ' ');
        }
        line += (line.empty() || line.back() == ' ' ? "" : " ") + word;
    }
    return out + line + "\n";
}

// The failures of a program that decided its verdict, and those that are
// advice, apart.
struct Split {
    std::vector<const CaseResult*> deciding;
    std::vector<const CaseResult*> advice;
};

Split split_failures(const ProgramResult& program, const CheckResult& check)
{
    Split split;
    for (const CaseResult& failure : program.failures) {
        const bool decides =
            std::find(check.required.begin(), check.required.end(), failure.group) != check.required.end();
        (decides ? split.deciding : split.advice).push_back(&failure);
    }
    return split;
}

// A failure in full, its message shown safely, lines kept.
std::string in_full(const std::string& program, const CaseResult& failure)
{
    return program + ", " + failure.group + ": " + shown(failure.name) + "\n" + shown(failure.message, true) +
           (failure.message.ends_with('\n') ? "" : "\n") + "\n";
}

std::size_t program_width()
{
    std::size_t width = 0;
    for (const std::string& program : exercise::program_names()) {
        width = std::max(width, program.size());
    }
    return width;
}

std::string language_word(HandIn::Language language)
{
    switch (language) {
    case HandIn::Language::c:
        return "c";
    case HandIn::Language::cpp:
        return "c++";
    case HandIn::Language::built:
        return "built";
    case HandIn::Language::none:
        break;
    }
    return "";
}

std::string build_word(HandIn::Build build)
{
    switch (build) {
    case HandIn::Build::built:
        return "built";
    case HandIn::Build::does_not_compile:
        return "does not compile";
    case HandIn::Build::cannot_start:
        return "cannot start";
    case HandIn::Build::not_handed_in:
        break;
    }
    return "not handed in";
}

std::string runtime_word(harness::Runtime runtime)
{
    return runtime == harness::Runtime::ucrt ? "ucrt" : runtime == harness::Runtime::mingw ? "mingw" : "glibc";
}

std::string csv_counts(const ProgramResult& program)
{
    std::string text;
    for (const exercise::Group& group : exercise::groups()) {
        const auto found = program.counts.find(std::string(group.name));
        if (found == program.counts.end()) {
            text += ",,";
        } else {
            text += "," + std::to_string(found->second.passed) + "," + std::to_string(found->second.run());
        }
    }
    return text;
}

std::string csv_header(const CheckResult& check, bool with_student)
{
    std::string text = with_student ? "student," : "";
    text += "program,file,verdict,warnings,detail,note";
    for (const exercise::Group& group : exercise::groups()) {
        text += "," + std::string(group.name) + "_passed," + std::string(group.name) + "_run";
    }
    return text + (check.points.empty() ? "" : ",points") + "\n";
}

std::string csv_rows(const StudentResult& student, const CheckResult& check, bool with_student)
{
    const std::string first = with_student ? csv_field(student.name) + "," : "";
    std::string text;
    for (const ProgramResult& program : student.programs) {
        text += first + csv_field(program.handin.program) + "," + csv_field(program.handin.file) + "," +
                csv_field(verdict_text(program)) + "," + std::to_string(program.handin.warnings) + "," +
                csv_field(program.verdict == Verdict::not_handed_in ? program.handin.absent : program.detail) + "," +
                csv_field(program.handin.note) + csv_counts(program);
        if (!check.points.empty()) {
            const auto found = check.points.find(program.handin.program);
            const double worth = found == check.points.end() ? 0 : found->second;
            text += "," + number(program.verdict == Verdict::passed ? worth : 0);
        }
        text += "\n";
    }
    // Each file not taken, in a row of its own: "name: why", split at the
    // first ": ", since a why may hold one ("refused: not a regular file:
    // a FIFO").
    for (const std::string& ignored : student.ignored) {
        const std::size_t colon = ignored.find(": ");
        const std::string file = colon == std::string::npos ? ignored : ignored.substr(0, colon);
        const std::string why = colon == std::string::npos ? "" : ignored.substr(colon + 2);
        text += first + "," + csv_field(file) + ",not taken,," + csv_field(why) + ",";
        for (std::size_t i = 0; i < exercise::groups().size(); ++i) {
            text += ",,";
        }
        text += check.points.empty() ? "\n" : ",\n";
    }
    return text;
}

std::string student_label(const StudentResult& student)
{
    return student.name.empty() ? "hand-ins" : student.name;
}

std::string json_counts(const ProgramResult& program)
{
    std::vector<std::string> members;
    for (const auto& [group, counts] : program.counts) {
        members.push_back(json_string(group) + ": {\"passed\": " + std::to_string(counts.passed) +
                          ", \"failed\": " + std::to_string(counts.failed) + ", \"skipped\": " +
                          std::to_string(counts.skipped) + "}");
    }
    return "{" + joined(members, ", ") + "}";
}

std::string json_strings(const std::vector<std::string>& texts)
{
    std::vector<std::string> members;
    for (const std::string& text : texts) {
        members.push_back(json_string(text));
    }
    return "[" + joined(members, ", ") + "]";
}

std::string json_student(const StudentResult& student)
{
    std::string text = "    {\n      \"name\": " + json_string(student.name) + ",\n      \"results\": " +
                       json_string(student.results) + ",\n      \"ignored\": " + json_strings(student.ignored) +
                       ",\n      \"notes\": " + json_strings(student.notes) + ",\n      \"programs\": [\n";
    for (std::size_t p = 0; p < student.programs.size(); ++p) {
        const ProgramResult& program = student.programs[p];
        const HandIn& handin = program.handin;
        text += "        {\"program\": " + json_string(handin.program) + ", \"file\": " + json_string(handin.file) +
                ", \"language\": " + json_string(language_word(handin.language)) + ", \"note\": " +
                json_string(handin.note) + ", \"build\": " + json_string(build_word(handin.build)) +
                ", \"warnings\": " + std::to_string(handin.warnings) + ", \"message\": " + json_string(handin.message) +
                ", \"warning\": " + json_string(handin.warning) + ", \"runtime\": " +
                json_string(runtime_word(handin.runtime)) + ", \"absent\": " + json_string(handin.absent) +
                ",\n         \"verdict\": " +
                json_string(word_of(program.verdict)) + ", \"failed_groups\": " + json_strings(program.failed_groups) +
                ", \"what_it_did\": " + json_string(program.what_it_did) + ", \"detail\": " +
                json_string(program.detail) + ",\n         \"counts\": " + json_counts(program) +
                ",\n         \"failures\": [";
        for (std::size_t f = 0; f < program.failures.size(); ++f) {
            const CaseResult& failure = program.failures[f];
            text += std::string(f == 0 ? "\n" : ",\n") + "           {\"name\": " + json_string(failure.name) +
                    ", \"group\": " + json_string(failure.group) + ", \"ended\": " + json_string(failure.ended) +
                    ", \"message\": " + json_string(failure.message) + "}";
        }
        text += program.failures.empty() ? "]}" : "\n         ]}";
        text += p + 1 < student.programs.size() ? ",\n" : "\n";
    }
    return text + "      ]\n    }";
}

std::string json_check(const CheckResult& check, const std::vector<const StudentResult*>& students)
{
    std::vector<std::string> points;
    for (const auto& [program, worth] : check.points) {
        points.push_back(json_string(program) + ": " + number(worth));
    }
    std::string text = "{\n  \"checker\": \"check-hand-ins\",\n  \"version\": " + json_string(check.version) +
                       ",\n  \"date\": " + json_string(check.date) + ",\n  \"folder\": " + json_string(check.folder) +
                       ",\n  \"class\": " + (check.is_class ? "true" : "false") +
                       ",\n  \"windows\": " + (check.windows ? "true" : "false") +
                       ",\n  \"required\": " + json_strings(check.required) +
                       ",\n  \"only\": " + json_strings(check.only) + ",\n  \"points\": {" + joined(points, ", ") +
                       "},\n  \"time_limit\": " + std::to_string(check.time_limit.count()) +
                       ",\n  \"budget\": " + std::to_string(check.budget.count()) +
                       ",\n  \"ignored\": " + json_strings(check.ignored) +
                       ",\n  \"students\": [\n";
    for (std::size_t s = 0; s < students.size(); ++s) {
        text += json_student(*students[s]) + (s + 1 < students.size() ? ",\n" : "\n");
    }
    return text + "  ]\n}\n";
}

std::vector<const StudentResult*> all_of(const CheckResult& check)
{
    std::vector<const StudentResult*> students;
    for (const StudentResult& student : check.students) {
        students.push_back(&student);
    }
    return students;
}

// A stream as the exercise's comparisons quote it (GoogleTest's printing:
// C's escapes, each byte outside printable ASCII as \xNN, quotes closed
// and opened again between such an escape and a hex digit), read back to
// its bytes from `at`, which is left after it; none if it is no such text.
std::optional<std::string> unquoted(std::string_view text, std::size_t& at)
{
    if (at >= text.size() || text[at] != '"') {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = at + 1; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            if (text.substr(i, 3) == "\" \"") {
                i += 3;
                continue;
            }
            at = i + 1;
            return bytes;
        }
        if (c == '\n') {
            return std::nullopt;
        }
        if (c != '\\') {
            bytes += c;
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) {
            return std::nullopt;
        }
        const char escape = text[i + 1];
        i += 2;
        const std::string_view simple = "n\nt\tr\ra\ab\bf\fv\v0\0\\\\\"\"''";
        bool found = false;
        for (std::size_t k = 0; k + 1 < simple.size(); k += 2) {
            if (simple[k] == escape) {
                bytes += simple[k + 1];
                found = true;
                break;
            }
        }
        if (found) {
            continue;
        }
        if (escape != 'x') {
            return std::nullopt;
        }
        unsigned value = 0;
        int digits = 0;
        for (; digits < 2 && i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++digits, ++i) {
            const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            value = value * 16 + static_cast<unsigned>(d <= '9' ? d - '0' : d - 'a' + 10);
        }
        if (digits == 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(value);
    }
    return std::nullopt;
}

// A failure's message read back into what it tells: what the program was
// given, what was expected and what came, as the exercise's comparisons
// write them, and its other lines in words.
struct Told {
    bool on_screen = false; // a terminal's screen after some typing, not a run's streams
    bool quoted = false;    // whether the message holds what was given, or what came
    bool compared = false;  // whether it holds what was expected and what came
    std::string input;      // or what was typed so far
    std::string expected;   // standard output, or the screen
    std::string got;
    bool got_cut = false;   // only its beginning was shown
    std::string expected_err, got_err;
    std::string expected_status, got_status;
    std::string differs;    // where the output (or the screen) first differs: "line 2, column 12: ..."
    std::vector<std::string> said;
};

Told told_of(std::string_view message)
{
    Told told;
    int errs = 0;
    int statuses = 0;
    for (std::size_t at = 0; at < message.size();) {
        const std::size_t end = message.find('\n', at);
        const std::string_view line = message.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        std::size_t next = end == std::string_view::npos ? message.size() : end + 1;
        // A quoted stream after `head`, with GoogleTest's "As Text" block
        // after it (the same bytes as they are) passed over.
        const auto quoted_after = [&](std::string_view head, std::string& into, bool* cut = nullptr) {
            if (!line.starts_with(head)) {
                return false;
            }
            std::size_t p = at + head.size();
            const std::optional<std::string> text = unquoted(message, p);
            if (!text) {
                return false;
            }
            constexpr std::string_view as_text = "\n    As Text: \"";
            if (message.substr(p).starts_with(as_text)) {
                p += as_text.size() + text->size() + 1;
            }
            if (cut != nullptr) {
                *cut = message.substr(p).starts_with("...");
            }
            into = *text;
            const std::size_t line_end = message.find('\n', p);
            next = line_end == std::string_view::npos ? message.size() : line_end + 1;
            told.quoted = true;
            return true;
        };
        std::string err;
        if (quoted_after("input:    ", told.input)) {
        } else if (quoted_after("expected: out ", told.expected) || quoted_after("got:      out ", told.got, &told.got_cut)) {
            told.compared = true;
        } else if (quoted_after("typed so far: ", told.input)) {
            told.on_screen = true;
        } else if (quoted_after("expected on the screen: ", told.expected) ||
                   quoted_after("got:                    ", told.got, &told.got_cut)) {
            told.on_screen = true;
            told.compared = true;
        } else if (quoted_after("          err ", err)) {
            (errs++ == 0 ? told.expected_err : told.got_err) = err;
        } else if (line.starts_with("          status ")) {
            (statuses++ == 0 ? told.expected_status : told.got_status) = line.substr(17);
        } else if (line.starts_with("standard output differs first at ")) {
            told.differs = line.substr(34);
        } else if (line.starts_with("the screen differs first at ")) {
            told.differs = line.substr(28);
        } else if (!line.empty()) {
            told.said.emplace_back(line);
        }
        at = next;
    }
    return told;
}

// The length of the UTF-8 character at `at`, or 1 where none starts there.
std::size_t character_length(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (at + length > text.size() || shown(text.substr(at, length)).find("\\x") != std::string::npos) {
        return 1;
    }
    return length;
}

// Where two outputs first part, by whole characters: its line and column
// (from 1) and the characters there, each as written in quotes ('x', or
// "the end of it").
struct Parting {
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t expected_at = 0; // the byte where its line starts, in each
    std::size_t got_at = 0;
    std::string expected;
    std::string got;
    std::string lookalike; // what the character that came is, where it looks like the one expected
};

// A character that an editor or a word processor puts where the exercise
// has a plain one, and what it is called, as a student may not see the
// difference: "’" where "'" was expected.
std::string lookalike(std::string_view expected, std::string_view got)
{
    struct Lookalike {
        std::string_view character;
        std::string_view plain;
        std::string_view name;
    };
    static constexpr Lookalike lookalikes[] = {
        {"\xE2\x80\x99", "'", "a typographic apostrophe"},
        {"\xE2\x80\x98", "'", "a typographic opening quote"},
        {"\x92", "'", "Windows-1252's typographic apostrophe, a byte that is no character in UTF-8"},
        {"\xE2\x80\x9C", "\"", "a typographic opening quotation mark"},
        {"\xE2\x80\x9D", "\"", "a typographic closing quotation mark"},
        {"\xE2\x80\x93", "-", "an en dash"},
        {"\xE2\x80\x94", "-", "an em dash"},
        {"\xC2\xA0", " ", "a non-breaking space"},
    };
    for (const Lookalike& one : lookalikes) {
        if (got == one.character && expected == one.plain) {
            return "'" + shown(got) + "' is " + std::string(one.name) + ", not the " + std::string(one.plain) +
                   " of the exercise";
        }
    }
    return "";
}

std::optional<Parting> parting(std::string_view expected, std::string_view got)
{
    Parting part;
    std::size_t at = 0;
    for (;;) {
        const bool expected_ends = at >= expected.size();
        const bool got_ends = at >= got.size();
        if (expected_ends && got_ends) {
            return std::nullopt;
        }
        const std::size_t length = expected_ends ? 1 : character_length(expected, at);
        if (expected_ends || got_ends || expected.substr(at, length) != got.substr(at, length)) {
            const auto quoted = [](std::string_view text, std::size_t place) {
                return place >= text.size() ? std::string("the end of it")
                                            : "'" + shown(text.substr(place, character_length(text, place))) + "'";
            };
            part.expected = quoted(expected, at);
            part.got = quoted(got, at);
            if (!expected_ends && !got_ends) {
                part.lookalike = lookalike(expected.substr(at, length), got.substr(at, character_length(got, at)));
            }
            part.got_at = part.expected_at;
            return part;
        }
        if (expected[at] == '\n') {
            ++part.line;
            part.column = 1;
            part.expected_at = at + 1;
        } else {
            ++part.column;
        }
        at += length;
    }
}

// The line of `text` that starts at `at`, without its line end.
std::string_view line_at(std::string_view text, std::size_t at)
{
    if (at >= text.size()) {
        return {};
    }
    const std::size_t end = text.find('\n', at);
    return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

// A line of output in quotes as the terminal shows it, cut about the
// column where it differs when it is long.
std::string quoted_line(std::string_view line, std::size_t column)
{
    constexpr std::size_t before_most = 30;
    constexpr std::size_t most = 60;
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t length = character_length(line, at);
        characters.push_back(shown(line.substr(at, length)));
        at += length;
    }
    const std::size_t first = column > before_most ? column - before_most : 0;
    std::string text = first > 0 ? "\xe2\x80\xa6" : "";
    std::size_t i = first;
    for (; i < characters.size() && i < first + most; ++i) {
        text += characters[i];
    }
    return "\"" + text + (i < characters.size() ? "\xe2\x80\xa6" : "") + "\"";
}

// The first words of a sentence, its first letter a capital.
std::string capitalised(std::string text)
{
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    }
    return text;
}

std::string with_stop(std::string text)
{
    return text.ends_with('.') || text.ends_with('?') || text.ends_with('!') ? text : text + ".";
}

// A stream in the lines of a block, each indented, as the terminal shows
// it; "(nothing)" where it is empty, and said where its last line has no
// end.
std::string block(std::string_view text, std::string_view indent, bool cut = false)
{
    if (text.empty()) {
        return std::string(indent) + "(nothing)\n";
    }
    std::string out;
    const std::vector<std::string> lines = split(text, '\n');
    const std::size_t count = text.ends_with('\n') ? lines.size() - 1 : lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        out += std::string(indent) + shown(lines[i]) + "\n";
    }
    if (cut) {
        out += std::string(indent) + "... (only its beginning is shown here)\n";
    } else if (!text.ends_with('\n')) {
        out += std::string(indent) + "(no line end after its last line)\n";
    }
    return out;
}

// Whether a failure compared with any number allowed where the expected
// output has one: what came then shows each number as a mark, and where it
// differs is the comparison's own.
bool numbers_open(const Told& told)
{
    return std::any_of(told.said.begin(), told.said.end(),
                       [](const std::string& line) { return line.find("any number may stand") != std::string::npos; });
}

// Where the output first differs, in words: "line 2, column 12: expected
// '1', got '0'", by whole characters where the comparison counted bytes.
std::string differs_text(const Told& told)
{
    if (numbers_open(told)) {
        return shown(told.differs);
    }
    const std::optional<Parting> part = parting(told.expected, told.got);
    if (!part) {
        return shown(told.differs);
    }
    return "line " + std::to_string(part->line) + ", column " + std::to_string(part->column) + ": expected " +
           part->expected + ", got " + part->got + (part->lookalike.empty() ? "" : " (" + part->lookalike + ")");
}

// The programs that a check looked for (all, or those --only named), in
// the exercise's order.
std::vector<std::string> looked_for(const CheckResult& check)
{
    std::vector<std::string> programs;
    for (const std::string& program : exercise::program_names()) {
        const bool any = std::any_of(check.students.begin(), check.students.end(), [&](const StudentResult& s) {
            return std::any_of(s.programs.begin(), s.programs.end(),
                               [&](const ProgramResult& p) { return p.handin.program == program; });
        });
        if (any) {
            programs.push_back(program);
        }
    }
    return programs;
}

// A program's number in the class's table: its place in the exercise.
std::size_t number_of(const std::string& program)
{
    const std::vector<std::string>& all = exercise::program_names();
    return static_cast<std::size_t>(std::find(all.begin(), all.end(), program) - all.begin()) + 1;
}

// The first (or last) whole characters of `text` that fit in `columns`.
std::string fitting(std::string_view text, std::size_t columns, bool from_end)
{
    std::vector<std::string_view> characters;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
            ++length;
        }
        characters.push_back(text.substr(at, length));
        at += length;
    }
    if (from_end) {
        std::reverse(characters.begin(), characters.end());
    }
    std::vector<std::string_view> kept;
    std::size_t width = 0;
    for (const std::string_view character : characters) {
        width += display_width(character);
        if (width > columns) {
            break;
        }
        kept.push_back(character);
    }
    if (from_end) {
        std::reverse(kept.begin(), kept.end());
    }
    std::string out;
    for (const std::string_view character : kept) {
        out += character;
    }
    return out;
}

// A deciding failure as a first-year student reads it: what went wrong in
// words first, then what the program was given, what was expected and
// what came, and last the check's name and the statuses.
std::string in_plain_words(const CaseResult& failure, std::string_view indent)
{
    const std::string in(indent);
    const std::string deeper = in + "  ";
    const Told told = told_of(failure.message);
    if (!told.quoted) {
        std::string text;
        for (const std::string& line : split(shown(failure.message, true), '\n')) {
            if (!line.empty()) {
                text += in + line + "\n";
            }
        }
        return text + in + "(the check that found it: " + shown(failure.name) + ")\n";
    }
    const bool differs = !told.differs.empty();
    std::string text;
    if (told.on_screen && differs) {
        text += in + "On a terminal, the screen did not show what it should.\n";
    } else if (differs) {
        text += in + "Its output is not the one expected.\n";
    }
    // What the comparison said in words: first when nothing differs in
    // the output, else after it.
    std::string words;
    for (const std::string& line : told.said) {
        words += in + with_stop(capitalised(shown(line))) + "\n";
    }
    if (!differs) {
        text += words;
    }
    if (told.on_screen) {
        text += in + (told.input.empty() ? "Before anything was typed" : "After typing") + "\n";
        if (!told.input.empty()) {
            text += block(told.input, deeper);
        }
        if (told.compared) {
            text += in + "the screen should show\n" + block(told.expected, deeper) + in + "but it showed\n" +
                    block(told.got, deeper, told.got_cut);
        }
    } else {
        text += in + (told.input.empty() ? "Given no input at all," : "With the input") + "\n";
        if (!told.input.empty()) {
            text += block(told.input, deeper);
        }
        if (told.compared) {
            text += in + "it should print\n" + block(told.expected, deeper) + in + "but it printed\n" +
                    block(told.got, deeper, told.got_cut);
        }
        if (told.got_err != told.expected_err) {
            text += in + (told.expected_err.empty() ? "and it wrote on standard error, where nothing should be\n"
                                                    : "and on standard error it wrote\n") +
                    block(told.got_err, deeper);
        }
    }
    if (differs) {
        text += in + "Where it first differs: " + differs_text(told) + ".\n" + words;
    }
    text += in + "(the check that found it: " + shown(failure.name);
    if (!told.got_status.empty()) {
        text += told.got_status == told.expected_status
                    ? "; exit status " + shown(told.got_status)
                    : "; exit status " + shown(told.got_status) + ", where " + shown(told.expected_status) + " was expected";
    }
    return text + ")\n";
}

// Good habits beyond the exercise, in the words of advice, by the group
// of cases that shows them; a group not named here in its own words.
std::string advice_words(const exercise::Group& group)
{
    if (group.name == "flush") {
        return "Call fflush(stdout) after each prompt: then the prompt shows before your program waits, even where "
               "its output goes to a pipe or a file rather than a terminal";
    }
    if (group.name == "errors") {
        return "Check what scanf and printf return: where a read or a write fails, a program can say so on "
               "standard error and end with status 1, rather than go on with a number it never read";
    }
    return capitalised(std::string(group.asks));
}

} // namespace

std::string program_line(const ProgramResult& program, std::size_t width, const Style& style)
{
    const HandIn& handin = program.handin;
    std::string line = padded(handin.program, width) + "  " + coloured(verdict_text(program), program.verdict, style);
    std::vector<std::string> counts;
    for (const exercise::Group& group : exercise::groups()) {
        const auto found = program.counts.find(std::string(group.name));
        if (found != program.counts.end()) {
            counts.push_back(std::string(group.name) + " " + counts_text(found->second));
        }
    }
    if (!counts.empty()) {
        line += " (" + joined(counts, ", ") + ")";
    }
    if (!handin.file.empty()) {
        line += "  " + shown(handin.file);
    }
    if (!handin.note.empty()) {
        line += " (" + shown(handin.note) + ")";
    }
    if (program.verdict == Verdict::not_handed_in && !handin.absent.empty()) {
        line += " (" + shown(handin.absent) + ")";
    }
    if (handin.warnings > 0) {
        line += ", " + warnings_text(handin.warnings);
        if (handin.build == HandIn::Build::built && !handin.message.empty()) {
            line += ": " + shown(handin.message);
        }
    }
    if (program.verdict == Verdict::does_not_compile || program.verdict == Verdict::cannot_start ||
        program.verdict == Verdict::not_judged) {
        line += "\n" + std::string(width + 2, ' ') + shown(program.detail);
    }
    return line;
}

std::string failure_lines(const ProgramResult& program, std::size_t width)
{
    if (program.verdict != Verdict::failed || program.failures.empty()) {
        return "";
    }
    const std::string in(width + 2, ' ');
    const CaseResult& failure = program.failures.front();
    const Told told = told_of(failure.message);
    if (!told.quoted) {
        const std::vector<std::string> lines = split(failure.message, '\n');
        const auto said = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); });
        return said == lines.end() ? "" : in + shown(*said) + "\n";
    }
    std::string text = in;
    if (told.on_screen) {
        text += told.input.empty() ? "before anything was typed" : "after typing " + quoted_line(told.input, 0);
    } else {
        text += told.input.empty() ? "with no input" : "with the input " + quoted_line(told.input, 0);
    }
    const std::optional<Parting> part =
        told.differs.empty() || numbers_open(told) ? std::nullopt : parting(told.expected, told.got);
    if (part) {
        text += ", line " + std::to_string(part->line) + " of " + (told.on_screen ? "the screen" : "its output") + ":\n";
        text += in + "  expected " + quoted_line(line_at(told.expected, part->expected_at), part->column) + "\n";
        text += in + "  not      " + quoted_line(line_at(told.got, part->got_at), part->column) + "\n";
        if (!part->lookalike.empty()) {
            text += in + part->lookalike + "\n";
        }
        if (!told.said.empty()) {
            text += in + shown(told.said.front()) + "\n";
        }
        return text;
    }
    if (!told.differs.empty()) {
        return text + ": " + (told.on_screen ? "the screen" : "its output") + " differs first at " + shown(told.differs) +
               "\n";
    }
    if (!told.said.empty()) {
        return text + ": " + shown(told.said.front()) + "\n";
    }
    if (told.got_status != told.expected_status) {
        return text + ": exit status " + shown(told.got_status) + ", not " + shown(told.expected_status) + "\n";
    }
    return text + "\n";
}

std::string in_a_line(const StudentResult& student)
{
    std::vector<std::string> pieces;
    for (const VerdictWords& words : verdict_words()) {
        const auto count = std::count_if(student.programs.begin(), student.programs.end(),
                                         [&](const ProgramResult& p) { return p.verdict == words.verdict; });
        if (count > 0) {
            pieces.push_back(std::to_string(count) + " " + std::string(words.word));
        }
    }
    return pieces.empty() ? "nothing" : joined(pieces, ", ");
}

std::string summary(const StudentResult& student, const CheckResult& check, const Style& style)
{
    std::string text;
    if (!student.name.empty()) {
        text += "Student: " + shown(student.name) + "\n";
    }
    const std::size_t width = program_width();
    for (const ProgramResult& program : student.programs) {
        text += program_line(program, width, style) + "\n";
    }
    return text + summary_end(student, check);
}

std::string summary_end(const StudentResult& student, const CheckResult& check)
{
    std::string text;
    for (const std::string& ignored : student.ignored) {
        text += "Not taken: " + shown(ignored) + "\n";
    }
    for (const std::string& note : student.notes) {
        text += "Note: " + shown(note) + "\n";
    }
    text += decided_by(check) + "\n";
    text += "In all: " + totals({&student}) + ".\n";
    if (!check.points.empty()) {
        text += "Points: " + number(score(student, check)) + " of " + number(most_points(check)) + ".\n";
    }
    return text + checked_on(check);
}

std::string failures(const StudentResult& student, const CheckResult& check)
{
    std::string deciding;
    std::string advice;
    for (const ProgramResult& program : student.programs) {
        const std::string& name = program.handin.program;
        if (program.verdict == Verdict::does_not_compile || program.verdict == Verdict::cannot_start ||
            program.verdict == Verdict::not_judged) {
            deciding += name + ": " + std::string(word_of(program.verdict)) + "\n" + shown(program.detail) + "\n\n";
        }
        const Split split = split_failures(program, check);
        for (const CaseResult* failure : split.deciding) {
            deciding += in_full(name, *failure);
        }
        // Of advice, each group's first failure in full, the others by name.
        std::map<std::string, std::vector<const CaseResult*>> by_group;
        for (const CaseResult* failure : split.advice) {
            by_group[failure->group].push_back(failure);
        }
        for (const auto& [group, cases] : by_group) {
            advice += in_full(name, *cases.front());
            if (cases.size() > 1) {
                advice += name + ", " + group + ": " + std::to_string(cases.size() - 1) + " more failed the same way:\n";
                for (std::size_t i = 1; i < cases.size(); ++i) {
                    advice += "  " + shown(cases[i]->name) + "\n";
                }
                advice += "\n";
            }
        }
    }
    std::string text = "What decided a verdict (" + joined(check.required, ", ") + "):\n\n";
    text += deciding.empty() ? "Nothing failed that decides.\n\n" : deciding;
    const std::vector<std::string> others = advice_groups(check);
    if (!others.empty()) {
        text += "Advice, which does not decide (" + joined(others, ", ") + "):\n\n";
        text += advice.empty() ? "None.\n" : advice;
    }
    return text;
}

std::string feedback(const StudentResult& student, const CheckResult& check)
{
    const auto passed = std::count_if(student.programs.begin(), student.programs.end(),
                                      [](const ProgramResult& p) { return p.verdict == Verdict::passed; });
    std::string text = std::to_string(passed) + " of " + std::to_string(student.programs.size()) + " passed";
    std::vector<std::string> others;
    for (const VerdictWords& words : verdict_words()) {
        const auto count = std::count_if(student.programs.begin(), student.programs.end(),
                                         [&](const ProgramResult& p) { return p.verdict == words.verdict; });
        if (words.verdict != Verdict::passed && count > 0) {
            others.push_back(std::to_string(count) + " " + std::string(words.word));
        }
    }
    if (!others.empty()) {
        text += " (" + joined(others, ", ") + ")";
    }
    text += ".\n\nYour hand-ins for the exercise";
    text += student.name.empty() ? "" : " (" + shown(student.name) + ")";
    text += ", checked on " + check.date + ".\n\n";
    // Each group of advice once, with the programs that could follow it.
    std::map<std::string, std::vector<std::string>> advised;
    for (const ProgramResult& program : student.programs) {
        const HandIn& handin = program.handin;
        text += handin.program + ": " + verdict_text(program);
        text += handin.file.empty() ? "" : " (" + shown(handin.file) + ")";
        text += handin.absent.empty() ? "\n" : " (" + shown(handin.absent) + ")\n";
        switch (program.verdict) {
        case Verdict::does_not_compile:
            text += "  The compiler said: " + shown(program.detail) + "\n";
            break;
        case Verdict::cannot_start:
        case Verdict::not_judged:
            text += "  " + shown(program.detail) + "\n";
            break;
        case Verdict::failed:
            text += in_plain_words(program.failures.front(), "  ");
            break;
        default:
            break;
        }
        if (handin.warnings > 0) {
            text += "  The compiler warned " + std::string(handin.warnings == 1 ? "once" : std::to_string(handin.warnings) + " times") +
                    ": " + shown(handin.warning) + "\n";
        }
        for (const CaseResult* failure : split_failures(program, check).advice) {
            std::vector<std::string>& programs = advised[failure->group];
            if (std::find(programs.begin(), programs.end(), handin.program) == programs.end()) {
                programs.push_back(handin.program);
            }
        }
    }
    if (!student.ignored.empty()) {
        text += "\nNot taken from your folder:\n";
        for (const std::string& ignored : student.ignored) {
            text += "  " + shown(ignored) + "\n";
        }
    }
    if (!advised.empty()) {
        text += "\nBeyond this exercise, good habits that change no verdict:\n";
        for (const exercise::Group& group : exercise::groups()) {
            const auto found = advised.find(std::string(group.name));
            if (found != advised.end()) {
                text += wrapped("- " + advice_words(group) + " (" + joined(found->second, ", ") + ").", 78, 2);
            }
        }
    }
    return text;
}

std::string class_table(const CheckResult& check, const Style& style)
{
    const std::vector<std::string> programs = looked_for(check);
    std::size_t names = std::string_view("student").size();
    // A name too long for its column keeps its first characters and its
    // last about an ellipsis, which tell apart the names that a class
    // gives as a long start and a number or a surname; where two still
    // read alike, each is numbered. The legend gives each whole.
    std::vector<std::string> shown_names;
    std::vector<std::size_t> cut;
    constexpr std::size_t head_columns = 9;
    for (const StudentResult& student : check.students) {
        std::string name = shown(student_label(student));
        if (display_width(name) > name_columns) {
            const std::string head = fitting(name, head_columns, false);
            name = head + "\xe2\x80\xa6" + fitting(name, name_columns - 1 - display_width(head), true);
            cut.push_back(shown_names.size());
        }
        shown_names.push_back(name);
    }
    int n = 0;
    for (const std::size_t c : cut) {
        if (std::count(shown_names.begin(), shown_names.end(), shown_names[c]) > 1) {
            const std::string alike = shown_names[c];
            for (std::string& name : shown_names) {
                if (name == alike) {
                    const std::string number = "#" + std::to_string(++n);
                    const std::size_t whole = static_cast<std::size_t>(&name - shown_names.data());
                    name = fitting(shown(student_label(check.students[whole])), name_columns - 1 - number.size(), false) +
                           "\xe2\x80\xa6" + number;
                }
            }
        }
    }
    for (const std::string& name : shown_names) {
        names = std::max(names, display_width(name));
    }
    const bool with_points = !check.points.empty();
    std::string text = padded("student", names);
    for (const std::string& program : programs) {
        text += "  " + padded(std::to_string(number_of(program)), cell_columns);
    }
    text += with_points ? "  passed  points\n" : "  passed\n";
    for (std::size_t s = 0; s < check.students.size(); ++s) {
        const StudentResult& student = check.students[s];
        text += padded(shown_names[s], names);
        int passed = 0;
        for (const std::string& name : programs) {
            const auto found = std::find_if(student.programs.begin(), student.programs.end(),
                                            [&](const ProgramResult& p) { return p.handin.program == name; });
            if (found == student.programs.end()) {
                text += "  " + padded("", cell_columns);
                continue;
            }
            const ProgramResult& program = *found;
            std::string cell(cell_of(program.verdict));
            if (program.verdict == Verdict::failed) {
                cell += ":";
                for (const std::string& group : program.failed_groups) {
                    cell += group.front();
                }
            }
            passed += program.verdict == Verdict::passed ? 1 : 0;
            text += "  " + coloured(padded(cell, cell_columns), program.verdict, style);
        }
        text += "  " + padded(std::to_string(passed) + "/" + std::to_string(student.programs.size()), 6);
        if (with_points) {
            text += "  " + number(score(student, check)) + "/" + number(most_points(check));
        }
        while (text.back() == ' ') {
            text.pop_back();
        }
        text += "\n";
    }
    std::vector<std::string> legend;
    for (const std::string& program : programs) {
        legend.push_back(std::to_string(number_of(program)) + " " + program);
    }
    text += wrapped("Programs: " + joined(legend, ", ") + ".", table_columns, 2);
    std::vector<std::string> cells;
    for (const VerdictWords& words : verdict_words()) {
        std::string cell = std::string(words.cell) + " " + std::string(words.word);
        if (words.verdict == Verdict::failed) {
            std::vector<std::string> letters;
            for (const exercise::Group& group : exercise::groups()) {
                letters.push_back(std::string(1, group.name.front()) + " " + std::string(group.name));
            }
            cell = std::string(words.cell) + ":dp failed, the groups that failed by their first letters (" +
                   joined(letters, ", ") + ")";
        }
        cells.push_back(cell);
    }
    text += wrapped("Cells: " + joined(cells, "; ") + ".", table_columns, 2);
    text += wrapped(decided_by(check), table_columns, 2);
    const auto everyone = std::count_if(check.students.begin(), check.students.end(), passed_all);
    text += wrapped("In all: " + totals(all_of(check)) + "; " + std::to_string(everyone) + " of " +
                        std::to_string(check.students.size()) + " students passed every program.",
                    table_columns, 2);
    if (!check.ignored.empty()) {
        text += wrapped("Not taken, of the class's folder: " + shown(joined(check.ignored, "; ")) + ".", table_columns, 2);
    }
    for (const StudentResult& student : check.students) {
        // Each student's files not taken, the first few by name: all of
        // them are in the student's summary and the CSV.
        if (!student.ignored.empty()) {
            std::vector<std::string> files;
            for (std::size_t i = 0; i < std::min<std::size_t>(student.ignored.size(), 3); ++i) {
                files.push_back(student.ignored[i].substr(0, student.ignored[i].find(": ")));
            }
            const std::size_t more = student.ignored.size() - files.size();
            text += wrapped("Not taken, " + shown(student_label(student)) + ": " + shown(joined(files, ", ")) +
                                (more > 0 ? " and " + std::to_string(more) + " more" : "") + ".",
                            table_columns, 2);
        }
        for (const std::string& note : student.notes) {
            text += wrapped("Note, " + shown(student_label(student)) + ": " + shown(note) + ".", table_columns, 2);
        }
        // Why a "-" where something came near the program.
        std::vector<std::string> absent;
        for (const ProgramResult& program : student.programs) {
            if (program.verdict == Verdict::not_handed_in && !program.handin.absent.empty()) {
                absent.push_back(program.handin.program + ": " + shown(program.handin.absent));
            }
        }
        if (!absent.empty()) {
            text += wrapped("Not handed in, " + shown(student_label(student)) + ": " + joined(absent, "; ") + ".",
                            table_columns, 2);
        }
    }
    for (const std::size_t c : cut) {
        text += wrapped("Name cut above: " + shown_names[c] + " is " + shown(student_label(check.students[c])) + ".",
                        table_columns, 2);
    }
    return text + checked_on(check);
}

std::string grades_csv(const CheckResult& check)
{
    const std::vector<std::string> programs = looked_for(check);
    // A byte order mark first: without it Excel reads a CSV in the
    // system's own code page, and a name such as "zoé" comes out garbled.
    std::string text = "\xef\xbb\xbfstudent";
    for (const std::string& program : programs) {
        text += "," + program;
    }
    text += check.points.empty() ? ",passed\n" : ",passed,points\n";
    for (const StudentResult& student : check.students) {
        std::string name = student.name;
        if (name.empty()) {
            // The one student of a check that is no class's: the folder's name.
            name = check.folder;
            while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) {
                name.pop_back();
            }
            name = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
        }
        text += csv_field(name);
        int passed = 0;
        for (const std::string& program : programs) {
            const auto found = std::find_if(student.programs.begin(), student.programs.end(),
                                            [&](const ProgramResult& p) { return p.handin.program == program; });
            text += ',';
            if (found != student.programs.end()) {
                text += csv_field(verdict_text(*found));
            }
            passed += found != student.programs.end() && found->verdict == Verdict::passed ? 1 : 0;
        }
        text += "," + std::to_string(passed);
        if (!check.points.empty()) {
            text += "," + number(score(student, check));
        }
        text += "\n";
    }
    return text;
}

std::string student_csv(const StudentResult& student, const CheckResult& check)
{
    return csv_header(check, false) + csv_rows(student, check, false);
}

std::string results_csv(const CheckResult& check)
{
    if (!check.is_class) {
        return student_csv(check.students.front(), check);
    }
    std::string text = csv_header(check, true);
    for (const StudentResult& student : check.students) {
        text += csv_rows(student, check, true);
    }
    return text;
}

// What results.md may hold, below the 1 MiB of a CI job's summary, with
// room for its last lines.
constexpr std::size_t markdown_most = 1000000;

std::string results_markdown(const CheckResult& check)
{
    std::string text;
    if (!check.is_class) {
        const StudentResult& student = check.students.front();
        text += "| program | verdict | file | detail |\n|---|---|---|---|\n";
        for (const ProgramResult& program : student.programs) {
            text += "| `" + program.handin.program + "` | " + markdown_words(verdict_text(program)) + " | " +
                    markdown_cell(program.handin.file) + " | " +
                    markdown_cell(program.verdict == Verdict::not_handed_in ? program.handin.absent : program.detail) +
                    " |\n";
        }
    } else {
        text += "| student |";
        std::string rule = "|---|";
        for (const std::string& program : exercise::program_names()) {
            text += " `" + program + "` |";
            rule += "---|";
        }
        text += check.points.empty() ? "\n" : " points |\n";
        text += rule + (check.points.empty() ? "\n" : "---|\n");
        for (std::size_t s = 0; s < check.students.size(); ++s) {
            const StudentResult& student = check.students[s];
            std::string row = "| " + markdown_cell(student.name) + " |";
            for (const ProgramResult& program : student.programs) {
                row += " " + markdown_words(verdict_text(program)) + " |";
            }
            if (!check.points.empty()) {
                row += " " + number(score(student, check)) + "/" + number(most_points(check)) + " |";
            }
            if (text.size() + row.size() + 1 > markdown_most) {
                text += "\n" + std::to_string(check.students.size() - s) +
                        " more students, not shown here: results.csv and results.json hold every one.\n";
                break;
            }
            text += row + "\n";
        }
    }
    const auto everyone = std::count_if(check.students.begin(), check.students.end(), passed_all);
    text += "\n" + decided_by(check) + ".\n\nIn all: " + totals(all_of(check)) +
            (check.is_class ? "; " + std::to_string(everyone) + " of " + std::to_string(check.students.size()) +
                                  " students passed every program"
                            : "") +
            ".\n";
    bool heading = false;
    if (!check.ignored.empty()) {
        text += "\nNot taken:\n\n- the class's folder: " + markdown_cell(joined(check.ignored, "; ")) + "\n";
        heading = true;
    }
    // Each line while the page stays within its bound; then how many
    // more were not shown.
    std::vector<std::string> lines;
    for (const StudentResult& student : check.students) {
        if (check.is_class && !student.ignored.empty()) {
            lines.push_back("- " + markdown_cell(student.name) + ": " + markdown_cell(joined(student.ignored, "; ")));
        } else if (!check.is_class) {
            for (const std::string& ignored : student.ignored) {
                lines.push_back("- " + markdown_cell(ignored));
            }
        }
    }
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (!heading) {
            text += "\nNot taken:\n\n";
            heading = true;
        }
        if (text.size() + lines[l].size() + 1 > markdown_most) {
            text += "- " + std::to_string(lines.size() - l) +
                    " more, not shown here: results.csv and results.json hold them all\n";
            break;
        }
        text += lines[l] + "\n";
    }
    return text + "\n" + checked_on(check);
}

std::string junit_xml(const CheckResult& check)
{
    int tests = 0;
    int failed = 0;
    int errors = 0;
    int skipped = 0;
    std::string suites;
    for (const StudentResult& student : check.students) {
        const std::string name = xml_text(student_label(student));
        std::string cases;
        int student_failed = 0;
        int student_errors = 0;
        int student_skipped = 0;
        for (const ProgramResult& program : student.programs) {
            cases += "    <testcase classname=\"" + name + "\" name=\"" + xml_text(program.handin.program) + "\"";
            std::string body;
            for (const CaseResult& failure : program.failures) {
                body += in_full(program.handin.program, failure);
            }
            switch (program.verdict) {
            case Verdict::passed:
                cases += "/>\n";
                break;
            case Verdict::not_handed_in:
                cases += ">\n      <skipped message=\"not handed in\"/>\n    </testcase>\n";
                ++student_skipped;
                break;
            case Verdict::not_judged:
                cases += ">\n      <error message=\"" + xml_text(program.detail) + "\" type=\"not judged\"/>\n" +
                         "    </testcase>\n";
                ++student_errors;
                break;
            default:
                cases += ">\n      <failure message=\"" + xml_text(verdict_text(program) + ": " + program.detail) +
                         "\" type=\"" + xml_text(word_of(program.verdict)) + "\">" +
                         xml_text(body.empty() ? program.detail : body) + "</failure>\n    </testcase>\n";
                ++student_failed;
                break;
            }
        }
        const auto count = static_cast<int>(student.programs.size());
        suites += "  <testsuite name=\"" + name + "\" tests=\"" + std::to_string(count) + "\" failures=\"" +
                  std::to_string(student_failed) + "\" errors=\"" + std::to_string(student_errors) + "\" skipped=\"" +
                  std::to_string(student_skipped) + "\" timestamp=\"" + xml_text(check.date) + "\">\n" + cases +
                  "  </testsuite>\n";
        tests += count;
        failed += student_failed;
        errors += student_errors;
        skipped += student_skipped;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"check-hand-ins " + xml_text(check.version) +
           "\" tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failed) + "\" errors=\"" +
           std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) + "\">\n" + suites + "</testsuites>\n";
}

std::string results_json(const CheckResult& check)
{
    return json_check(check, all_of(check));
}

std::string student_json(const StudentResult& student, const CheckResult& check)
{
    return json_check(check, {&student});
}

CheckResult read_results_json(std::string_view text)
{
    const json::Value document = json::parse(text);
    if (document["checker"].text() != "check-hand-ins") {
        throw std::runtime_error("not the results of check-hand-ins");
    }
    CheckResult check;
    check.version = document["version"].text();
    check.date = document["date"].text();
    check.folder = document["folder"].text();
    check.is_class = document["class"].boolean;
    check.windows = document["windows"].boolean;
    for (const json::Value& group : document["required"].array) {
        check.required.push_back(group.text());
    }
    for (const json::Value& program : document["only"].array) {
        check.only.push_back(program.text());
    }
    for (const auto& [program, worth] : document["points"].object) {
        check.points[program] = worth.value();
    }
    // The settings that a re-check of some students takes: results
    // written before they were kept cannot say how the class was judged.
    for (const char* setting : {"required", "only", "points", "time_limit", "budget"}) {
        if (document[setting].type == json::Value::Type::null) {
            throw std::runtime_error(std::string("no \"") + setting +
                                     "\": results of an earlier check-hand-ins, which did not keep how it judged");
        }
    }
    check.time_limit = std::chrono::seconds{static_cast<long long>(document["time_limit"].value())};
    check.budget = std::chrono::seconds{static_cast<long long>(document["budget"].value())};
    for (const json::Value& ignored : document["ignored"].array) {
        check.ignored.push_back(ignored.text());
    }
    for (const json::Value& read : document["students"].array) {
        StudentResult student;
        student.name = read["name"].text();
        student.results = read["results"].text();
        for (const json::Value& ignored : read["ignored"].array) {
            student.ignored.push_back(ignored.text());
        }
        for (const json::Value& note : read["notes"].array) {
            student.notes.push_back(note.text());
        }
        for (const json::Value& one : read["programs"].array) {
            ProgramResult program;
            HandIn& handin = program.handin;
            handin.program = one["program"].text();
            handin.file = one["file"].text();
            const std::string language = one["language"].text();
            handin.language = language == "c"       ? HandIn::Language::c
                              : language == "c++"   ? HandIn::Language::cpp
                              : language == "built" ? HandIn::Language::built
                                                    : HandIn::Language::none;
            handin.note = one["note"].text();
            const std::string build = one["build"].text();
            handin.build = build == "built"              ? HandIn::Build::built
                           : build == "does not compile" ? HandIn::Build::does_not_compile
                           : build == "cannot start"     ? HandIn::Build::cannot_start
                                                         : HandIn::Build::not_handed_in;
            handin.warnings = static_cast<int>(one["warnings"].value());
            handin.message = one["message"].text();
            handin.warning = one["warning"].text();
            const std::string runtime = one["runtime"].text();
            handin.runtime = runtime == "ucrt"    ? harness::Runtime::ucrt
                             : runtime == "mingw" ? harness::Runtime::mingw
                                                  : harness::Runtime::glibc;
            handin.absent = one["absent"].text();
            const std::optional<Verdict> verdict = verdict_named(one["verdict"].text());
            if (!verdict) {
                throw std::runtime_error("a verdict that is none: " + one["verdict"].text());
            }
            program.verdict = *verdict;
            for (const json::Value& group : one["failed_groups"].array) {
                program.failed_groups.push_back(group.text());
            }
            program.what_it_did = one["what_it_did"].text();
            program.detail = one["detail"].text();
            for (const auto& [group, counts] : one["counts"].object) {
                program.counts[group] = {.passed = static_cast<int>(counts["passed"].value()),
                                         .failed = static_cast<int>(counts["failed"].value()),
                                         .skipped = static_cast<int>(counts["skipped"].value())};
            }
            for (const json::Value& failure : one["failures"].array) {
                program.failures.push_back({.name = failure["name"].text(),
                                            .group = failure["group"].text(),
                                            .kind = CaseResult::Kind::failed,
                                            .ended = failure["ended"].text(),
                                            .message = failure["message"].text()});
            }
            student.programs.push_back(program);
        }
        check.students.push_back(student);
    }
    return check;
}

} // namespace check
