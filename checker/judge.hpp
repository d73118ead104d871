// A program's cases, run in test processes of their own: this program
// again (on Linux for Windows programs, the Windows build of it under Wine
// in a sandbox of its own), so that a hand-in that crashes, hangs or kills
// its parent leaves a verdict for the others. Each process reports each
// case on its standard output, a line for it and its failure's message
// after it, or "absent" and its name for a case that its build does not
// hold, and "end" once every case has run.
#pragma once

#include "verdict.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace check {

// The cases of a program, by name, its table's cases left out; each with
// what it costs beside the others (a dialogue on a terminal more than a
// plain run), for the costliest to start first.
struct Case {
    std::string name;
    int cost = 1;
};
std::vector<Case> cases_of(const std::string& program);

// What a test process judges, and how.
struct JudgeCall {
    std::string program;
    std::string folder;   // where its built program is, named after it
    harness::Runtime runtime = harness::Runtime::glibc;
    std::vector<std::string> cases;
    std::chrono::seconds time_limit{20}; // of each run
    harness::Confinement confinement;    // of each run
    std::optional<harness::Wine> wine; // Linux: the programs are Windows programs, each run under Wine
};

// The words after the program's own that make it a test process for `call`,
// and the call that they make again.
std::vector<std::string> judge_words(const JudgeCall& call);
JudgeCall judge_call(const std::vector<std::string>& words);

// The main of a test process: runs the cases that `args` (judge_words()'s)
// name, reporting each; its status says only that it reported. It starts
// GoogleTest itself, as `program` (argv[0]), once the cases' setting is
// set: which cases there are may depend on it (a Windows program under
// Wine has no terminal that can close under it).
int judge_main(const std::vector<std::string>& args, char* program);

// A case's record in a test process's report: its line, "case", its
// group, how it came out, how its first failed run ended ("-" if none)
// and its name, tab-separated; then each line of its failure's message
// behind "| ", so that no line of the message reads as a line of the
// report's own.
std::string case_record(const CaseResult& result);

// What a test process reported, read back against the cases it was asked.
// It counts only if it holds exactly one result for each of them (or says
// that its build does not hold it) and then its "end", and the process ended well; else `died` says how the process
// ended or, where it ended well, what its report lacks or holds too many.
// `results` holds the first result of each case asked, as far as it came.
struct Report {
    std::vector<CaseResult> results;
    std::optional<Died> died;
};
Report read_report(const harness::Outcome& run, const std::vector<std::string>& asked);

// How long a test process of `cases` may take at most: each run at its
// deadline, twice, and a minute more.
std::chrono::milliseconds longest(std::size_t cases, std::chrono::seconds time_limit);

} // namespace check
