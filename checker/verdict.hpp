// What a check of hand-ins finds and decides: what was handed in of each
// program and how it built, what its cases gave, and its verdict; a
// student's results and a class's. Every report is written from these.
#pragma once

#include "harness/program_run.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// A program's verdict.
enum class Verdict {
    passed,           // every case of the groups that decide passed
    failed,           // a case of a deciding group failed
    does_not_compile, // the compiler refused it, or ran past its bounds
    cannot_start,     // handed in built, but not as a program this system can start
    not_judged,       // its test process ended before it reported every case
    not_handed_in,    // no file of the folder is that program
};

// The words of each verdict, once: as summaries and files say it, and as
// the class's table shows it in a short cell.
struct VerdictWords {
    Verdict verdict;
    std::string_view word;
    std::string_view cell;
};
const std::vector<VerdictWords>& verdict_words();
std::string_view word_of(Verdict verdict);
std::string_view cell_of(Verdict verdict);
std::optional<Verdict> verdict_named(std::string_view word);

// What was found of one program of the exercise, and how it built.
struct HandIn {
    std::string program;
    std::string file;     // as named in the folder, relative to the student's; empty if none
    enum class Language { none, c, cpp, built } language = Language::none;
    std::string note;     // how the file's name or text differs, what else stood beside it
    // Once built:
    enum class Build { not_handed_in, built, does_not_compile, cannot_start } build = Build::not_handed_in;
    int warnings = 0;     // the compiler's
    std::string message;  // the compiler's first error (or why it stopped), else its first warning
    std::string warning;  // the compiler's first warning, whether it built or not
    harness::Runtime runtime = harness::Runtime::glibc; // whose texts to expect
    std::string path;     // the program to run, once built
    std::string absent;   // not handed in: why none was taken, where something came near it
};

// One case's end, as its test process reported it.
struct CaseResult {
    std::string name;
    std::string group;
    enum class Kind { passed, failed, skipped } kind = Kind::passed;
    std::string ended;   // how its first failed run ended (harness::ending_word), if it failed
    std::string message; // what a failure said
};

// The counts of one group.
struct Counts {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    int run() const { return passed + failed; }
};

// How a program fared.
struct ProgramResult {
    HandIn handin;
    Verdict verdict = Verdict::not_handed_in;
    std::map<std::string, Counts> counts;    // by group
    std::vector<std::string> failed_groups;  // of those that decide
    std::vector<CaseResult> failures;        // those of deciding groups first, in the order run
    std::string detail;      // one line: the first deciding failure's difference, the compiler's words, why not judged
    std::string what_it_did; // at its first deciding failure: "endless output", "crashed with signal 11", ...
};

// How a program's test process ended when it did not report every case.
struct Died {
    bool timed_out = false;
    std::optional<int> status;
    std::string said;     // the first line of its standard error, or why its report does not count
    bool refused = false; // it ended well, but its report was not one result for each case asked
    bool too_slow = false; // it was ended at its share of the time that checking one program may take
};

// The words for what a run that ended so (harness::ending_word, and after
// "signalled" the signal's number) did, for the teacher: "endless output",
// "endless loop", "left processes behind", "still running at the
// deadline", "ran out of memory", "crashed with signal N"; empty for an
// end of its own.
std::string what_it_did(std::string_view ended);

// Judges a program by its cases, the groups in `required` deciding: the
// cases' results, and whether its test process reported them all (else
// `died` says how it ended). A program that did not build gets its
// verdict from its build.
ProgramResult judge(const HandIn& handin, const std::vector<CaseResult>& results, const std::optional<Died>& died,
                    const std::vector<std::string>& required);

// One student's results: their programs in the exercise's order, and the
// files and folders of theirs that the check did not take, each with why.
struct StudentResult {
    std::string name;    // the folder's name; empty for the one student of a check that is no class's
    std::string results; // the folder of their results, relative to the class's
    std::vector<ProgramResult> programs;
    std::vector<std::string> ignored;
    std::vector<std::string> notes; // links refused, files shared with a classmate
};

bool passed_all(const StudentResult& student);

// A whole check.
struct CheckResult {
    std::string date;     // when it ran, ISO 8601 in UTC
    std::string version;  // of the checker
    std::string folder;   // what was checked, as the teacher named it
    bool is_class = false;
    bool windows = false; // compiled for Windows, run under Wine or on Windows
    std::vector<std::string> required;
    std::vector<std::string> only;        // the programs checked, where --only named them; empty: all
    std::map<std::string, double> points; // by program, where a score is given
    std::chrono::seconds time_limit{20};  // of each run
    std::chrono::seconds budget{120};     // of checking one program of one student
    std::vector<StudentResult> students;
    std::vector<std::string> ignored;     // of a class's folder itself: what is no student's
};

// The points a student has and could have, where the check gives any.
double score(const StudentResult& student, const CheckResult& check);
double most_points(const CheckResult& check);

} // namespace check
