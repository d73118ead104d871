// The comparisons that the tests make of a run with the one expected, and
// how a failed one reads: the input, what was expected and what came, and
// the first difference by line and column, as a teacher and a student read
// them.
#pragma once

#include "harness/program_run.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace harness {

// How a failed comparison shows an outcome.
void PrintTo(const Outcome& outcome, std::ostream* os);

} // namespace harness

namespace exercise {

using harness::Outcome;

// The key under which a case that failed keeps how the run of its first
// failed comparison ended (harness::ending_word, and after "signalled" the
// signal's number), for a check to tell what the program did without
// reading the failure's words.
constexpr const char* ending_property = "ended";

// Compares a run with the one expected, and says how they differ as a
// teacher and a student read it: the input given, what was expected and
// what came, and the first difference by line and column. In a check of
// hand-ins where `input` holds no number that scanf can read, a status that
// main left rather than returned (`void main`'s) is shown as "#": it may
// count the digits of memory that the program never set. Used through
// EXPECT_RUN(input, expected, got).
testing::AssertionResult same_run(const char*, const char*, const char*, std::string_view input,
                                  const Outcome& expected, const Outcome& got);
#define EXPECT_RUN(input, expected, got) EXPECT_PRED_FORMAT3(::exercise::same_run, input, expected, got)
#define ASSERT_SHOWN(input, expected, got) ASSERT_PRED_FORMAT3(::exercise::same_shown, input, expected, got)

// The same for what a dialogue has shown before it types `input`.
testing::AssertionResult same_shown(const char*, const char*, const char*, std::string_view input,
                                    std::string_view expected, std::string_view got);

// The same for a run in which a read got no number: what the program then
// prints of the variable that was not assigned is left open by the
// exercise. In a check of hand-ins any number stands in each place where
// the expected output has one (with any blanks before it), and a failure
// shows each number that came as "#" and a status that no return of the
// exercise's gives as "#" too: what they hold is as the memory that the
// program never set was, and a failure must say the same from run to run.
// In the project's own tests, whose programs start their variables at 0,
// the expected text stands exactly.
testing::AssertionResult same_run_numbers_open(const char*, const char*, const char*, std::string_view input,
                                               const Outcome& expected, const Outcome& got);
#define EXPECT_RUN_NUMBERS_OPEN(input, expected, got) \
    EXPECT_PRED_FORMAT3(::exercise::same_run_numbers_open, input, expected, got)

// Whether `got` is `expected` with any number in each place where
// `expected` has one.
bool same_with_numbers_open(std::string_view expected, std::string_view got);

} // namespace exercise
