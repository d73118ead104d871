// A program's cases, run in test processes of their own: this program
// again (on Linux for Windows programs, the Windows build of it under Wine
// in a sandbox of its own), so that a hand-in that crashes, hangs or kills
// its parent leaves a verdict for the others. Each process reports each
// case on its standard output, a line for it and its failure's message
// after it, and "end" once every case has run.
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
    int processes = 1;    // test processes among which the cases are shared (one Windows judge under Wine)
};

// The words after the program's own that make it a test process for `call`.
std::vector<std::string> judge_words(const JudgeCall& call);

// The main of a test process: runs the cases that `args` (judge_words()'s)
// name, reporting each; its status says only that it reported.
int judge_main(const std::vector<std::string>& args);

// What a test process reported, read back: every case, and how it ended if
// it did not report them all.
struct Report {
    std::vector<CaseResult> results;
    std::optional<Died> died;
};
Report read_report(const std::string& out, const harness::Outcome& run);

// How long a test process of `cases` may take at most: each run at its
// deadline, twice, and a minute more.
std::chrono::milliseconds longest(std::size_t cases, std::chrono::seconds time_limit);

} // namespace check
