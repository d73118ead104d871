// The reports of a check, each over the same results: what the terminal
// shows as it goes and at its end, a student's summary, failures in full
// and feedback written for them, and the results as CSV for a
// spreadsheet, Markdown for a page, JUnit XML for a CI system and JSON for
// a program (and for the next check, which keeps a class's other rows).
#pragma once

#include "verdict.hpp"

#include <string>

namespace check {

// How the terminal shows the reports: with colours or without.
struct Style {
    bool colour = false;
};

// A program's line as its check ends, and in a student's summary.
std::string program_line(const ProgramResult& program, std::size_t width, const Style& style = {});
// Under a failed program's line, for one student at a terminal: its first
// deciding failure in a few lines indented under the verdict (`width` as
// program_line's): the input, and where the output first differs as
// "expected X, not Y", line against line; empty for any other verdict.
std::string failure_lines(const ProgramResult& program, std::size_t width);
// A student's verdicts in a line: "8 passed", "5 passed, 2 failed, 1 not handed in".
std::string in_a_line(const StudentResult& student);

// A student's summary: a line for each program, what was not taken, what
// decides, the totals, and when and by what it was checked.
std::string summary(const StudentResult& student, const CheckResult& check, const Style& style = {});
// The same after the programs' lines.
std::string summary_end(const StudentResult& student, const CheckResult& check);
// Every failure in full: those that decided a verdict first, then advice.
std::string failures(const StudentResult& student, const CheckResult& check);
// What the student reads: each program's verdict and what decided it,
// then the advice apart.
std::string feedback(const StudentResult& student, const CheckResult& check);

// The class's table, a row for each student and a cell for each program,
// within 100 columns, with its legend and totals.
std::string class_table(const CheckResult& check, const Style& style = {});

// A row for each program (with a "student" column first for a class's) and
// one for each file not taken.
std::string results_csv(const CheckResult& check);
std::string student_csv(const StudentResult& student, const CheckResult& check);
// What a gradebook imports: a row for each student, each program's
// verdict, how many passed, and the points where the check gives any;
// names whole, UTF-8 behind a byte order mark, as a spreadsheet opens it.
std::string grades_csv(const CheckResult& check);
// The same as a Markdown table, for a report or a CI job's summary.
std::string results_markdown(const CheckResult& check);
// A test suite for each student, a test case for each program.
std::string junit_xml(const CheckResult& check);
// Everything, for a program to read.
std::string results_json(const CheckResult& check);
std::string student_json(const StudentResult& student, const CheckResult& check);

// A check's results as results_json() wrote them; throws if `text` is not
// such a file.
CheckResult read_results_json(std::string_view text);

} // namespace check
