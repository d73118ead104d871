// The command line of check-hand-ins, read into the settings of one check:
// nothing is kept from one check to the next but its results.
#pragma once

#include "verdict.hpp"

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace check {

struct Options {
    std::string folder;                   // FOLDER: a student's folder of hand-ins, or a class's
    std::vector<std::string> students;    // STUDENT...: in a class, those to check again
    enum class Shape { guess, class_folder, student_folder } shape = Shape::guess;
    std::vector<std::string> only;        // --only: the programs to check
    std::vector<std::string> require;     // --require: the groups that decide
    std::map<std::string, double> points; // --points
    unsigned jobs = 0;                    // --jobs; 0: as many as the machine has cores, or its memory allows
    std::size_t memory_ceiling = 0;       // --memory-ceiling, in MiB; 0: half the machine's memory
    std::string out = "check-results";    // --out
    bool windows = false;                 // --windows
    std::chrono::seconds time_limit{20};  // --time-limit, of each run
    std::chrono::seconds budget{120};     // --budget, of checking each program of each student
    std::string compiler;                 // --compiler
    std::string console_host;             // --console-host: the Windows build's console host
    bool unconfined = false;              // --unconfined
    bool help = false;
    bool version = false;
    std::set<std::string> given;          // the options named, as "--only": what a re-check must match
};

// The options that `args` (the words after the program's name) give; throws
// std::invalid_argument with a line that says what is wrong.
Options parse_options(const std::vector<std::string>& args);

// A re-check of some students of a class (`check-hand-ins tp1 bob`) judges
// them as the class was judged, by the settings that `earlier` (the class's
// last results) holds: those not named are taken from it, and one named
// otherwise (--require, --points, --windows, --time-limit, --budget) is
// refused, for a class judged two ways would be judged by neither. --only
// names the programs of theirs to check again, among the class's; their
// others keep their earlier results. Throws std::invalid_argument with a
// line that says why a re-check cannot be made so.
void take_class_settings(Options& options, const CheckResult& earlier, bool on_windows);

// What --help prints.
std::string usage();

} // namespace check
