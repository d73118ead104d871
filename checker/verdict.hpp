// The verdict of a check of hand-ins: which program and group each case
// judges, what the configure found and built of each program, what its
// cases gave, and how that is told: a summary for the teacher, and the
// same as CSV for a spreadsheet.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// The pieces of `text` between its separators, empty ones included.
std::vector<std::string> split(std::string_view text, char separator);

// The program that a case judges (empty for none) and its group.
struct Labels {
    std::string program;
    std::string group;
};
Labels labels_of(const testing::TestInfo& info);

// The groups that a program's cases fall in, in the order shown.
const std::vector<std::string>& groups();

// What the configure found of one program of the exercise in the folder.
struct HandIn {
    std::string program;
    std::string file;    // the file checked, as named in the folder; empty if none
    std::string state;   // "built", "does not compile" or "not handed in"
    std::string runtime; // glibc, mingw or ucrt: whose texts to expect
    int warnings = 0;    // the compiler's
    std::string message; // the compiler's first error, or else its first warning
    std::string note;    // how the file's name differs, what else stood beside it
};

// All that the configure found: every program, and the files it ignored,
// each with why.
struct Folder {
    std::vector<HandIn> handins;
    std::vector<std::string> ignored;
};
// Throws if the configure wrote nothing to judge.
Folder read_folder(const std::filesystem::path& manifest);

// One case's end.
struct CaseResult {
    std::string name;
    std::string group;
    enum class Kind { passed, failed, skipped } kind = Kind::passed;
    std::string message; // what a failure said
};

// The counts of one group.
struct Counts {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
};

// One program's verdict.
struct Verdict {
    HandIn handin;
    std::string verdict; // passed, failed, not handed in, does not compile, not judged
    std::string detail;  // the first failure's one-line difference, the compiler's first error, or why not judged
    std::string first_failure; // in full
    std::map<std::string, Counts> counts;
    std::vector<CaseResult> failures;
    std::vector<std::string> failed_groups; // of those that decide
    std::string what_it_did; // at its first failure: "endless output", "crashed with signal 11", ...
};

// Judges a program by its cases, the groups in `required` deciding: the
// cases' results, and whether its test process reported them all (else
// `died` says how it ended).
Verdict judge(const HandIn& handin, const std::vector<CaseResult>& results, bool reported, const std::string& died,
              const std::vector<std::string>& required);

// The summary: a line per program, then what was ignored, what decides,
// and the totals.
std::string summary(const std::vector<Verdict>& verdicts, const Folder& folder, const std::vector<std::string>& required);
// A program's line of the summary.
std::string summary_line(const Verdict& verdict, std::size_t width);
// One row per program: program, file, verdict, warnings, detail, note,
// then each group's cases passed of those run.
std::string csv(const std::vector<Verdict>& verdicts);
// Every failure in full.
std::string failures_in_full(const std::vector<Verdict>& verdicts);

// A student's verdicts in a line: "8 passed", "5 passed, 2 failed, 1 not
// handed in".
std::string in_a_line(const std::vector<Verdict>& verdicts);
// A verdict in a table's cell: "passed", "failed: dialogue", ...
std::string cell(const Verdict& verdict);
// A class's table, student by program, each cell a verdict, then the totals.
std::string class_table(const std::vector<std::string>& students, const std::vector<std::vector<Verdict>>& verdicts,
                        const std::vector<std::string>& required);
// The same as Markdown.
std::string class_markdown(const std::vector<std::string>& students,
                           const std::vector<std::vector<Verdict>>& verdicts);
// Every student's rows of csv(), a column `student` first.
std::string class_csv(const std::vector<std::string>& students, const std::vector<std::vector<Verdict>>& verdicts);

} // namespace check
