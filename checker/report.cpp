#include "report.hpp"

#include "exercise/labels.hpp"
#include "json.hpp"
#include "text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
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
                csv_field(program.detail) + "," + csv_field(program.handin.note) + csv_counts(program);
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
                ", \"runtime\": " + json_string(runtime_word(handin.runtime)) + ",\n         \"verdict\": " +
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
    std::string text = "Your hand-ins for the exercise";
    text += student.name.empty() ? "" : " (" + shown(student.name) + ")";
    text += ", checked on " + check.date + ".\n\n";
    std::string advice;
    for (const ProgramResult& program : student.programs) {
        const HandIn& handin = program.handin;
        text += handin.program + ": " + verdict_text(program);
        text += handin.file.empty() ? "\n" : " (" + shown(handin.file) + ")\n";
        switch (program.verdict) {
        case Verdict::does_not_compile:
            text += "  The compiler said: " + shown(program.detail) + "\n";
            break;
        case Verdict::cannot_start:
        case Verdict::not_judged:
            text += "  " + shown(program.detail) + "\n";
            break;
        case Verdict::failed: {
            const CaseResult& first = program.failures.front();
            text += "  The first check that decided it, " + shown(first.name) + ":\n";
            for (const std::string& line : split(shown(first.message, true), '\n')) {
                if (!line.empty()) {
                    text += "    " + line + "\n";
                }
            }
            break;
        }
        default:
            break;
        }
        if (handin.warnings > 0) {
            text += "  The compiler warned " + std::string(handin.warnings == 1 ? "once" : std::to_string(handin.warnings) + " times") +
                    ": " + shown(handin.message) + "\n";
        }
        const Split split = split_failures(program, check);
        std::vector<std::string> groups;
        for (const CaseResult* failure : split.advice) {
            if (std::find(groups.begin(), groups.end(), failure->group) == groups.end()) {
                groups.push_back(failure->group);
            }
        }
        for (const std::string& group : groups) {
            for (const exercise::Group& known : exercise::groups()) {
                if (known.name == group) {
                    advice += "  " + handin.program + ": " + std::string(known.asks) + ".\n";
                }
            }
        }
    }
    if (!student.ignored.empty()) {
        text += "\nNot taken from your folder:\n";
        for (const std::string& ignored : student.ignored) {
            text += "  " + shown(ignored) + "\n";
        }
    }
    if (!advice.empty()) {
        text += "\nAdvice, which does not decide a verdict:\n" + advice;
    }
    return text;
}

std::string class_table(const CheckResult& check, const Style& style)
{
    const std::vector<std::string>& programs = exercise::program_names();
    std::size_t names = std::string_view("student").size();
    std::vector<std::string> shown_names;
    for (const StudentResult& student : check.students) {
        std::string name = shown(student_label(student));
        if (display_width(name) > name_columns) {
            // Cut to its first characters and an ellipsis.
            std::string cut;
            for (std::size_t at = 0; at < name.size();) {
                std::size_t length = 1;
                while (at + length < name.size() && (static_cast<unsigned char>(name[at + length]) & 0xC0) == 0x80) {
                    ++length;
                }
                if (display_width(cut + name.substr(at, length)) > name_columns - 1) {
                    break;
                }
                cut += name.substr(at, length);
                at += length;
            }
            name = cut + "\xe2\x80\xa6";
        }
        names = std::max(names, display_width(name));
        shown_names.push_back(name);
    }
    const bool with_points = !check.points.empty();
    std::string text = padded("student", names);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        text += "  " + padded(std::to_string(p + 1), cell_columns);
    }
    text += with_points ? "  passed  points\n" : "  passed\n";
    for (std::size_t s = 0; s < check.students.size(); ++s) {
        const StudentResult& student = check.students[s];
        text += padded(shown_names[s], names);
        int passed = 0;
        for (const ProgramResult& program : student.programs) {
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
    for (std::size_t p = 0; p < programs.size(); ++p) {
        legend.push_back(std::to_string(p + 1) + " " + programs[p]);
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
    }
    return text + checked_on(check);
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
                    markdown_cell(program.handin.file) + " | " + markdown_cell(program.detail) + " |\n";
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
            const std::string runtime = one["runtime"].text();
            handin.runtime = runtime == "ucrt"    ? harness::Runtime::ucrt
                             : runtime == "mingw" ? harness::Runtime::mingw
                                                  : harness::Runtime::glibc;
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
