// The comparisons that the tests make of a run with the one expected, and
// how a failed one reads: the input, what was expected and what came, and
// the first difference by line and column, as a teacher and a student read
// them.
#pragma once

#include "program_run.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace harness {

// How a failed comparison shows an outcome.
void PrintTo(const Outcome& outcome, std::ostream* os);

// Compares a run with the one expected, and says how they differ as a
// teacher and a student read it: the input given, what was expected and
// what came, and the first difference by line and column. Used through
// EXPECT_RUN(input, expected, got).
testing::AssertionResult same_run(const char*, const char*, const char*, std::string_view input,
                                  const Outcome& expected, const Outcome& got);
#define EXPECT_RUN(input, expected, got) EXPECT_PRED_FORMAT3(::harness::same_run, input, expected, got)
#define ASSERT_SHOWN(input, expected, got) ASSERT_PRED_FORMAT3(::harness::same_shown, input, expected, got)

// The same for what a dialogue has shown before it types `input`.
testing::AssertionResult same_shown(const char*, const char*, const char*, std::string_view input,
                                    std::string_view expected, std::string_view got);

// The same for a run in which a read got no number: what the program then
// prints of the variable that was not assigned is left open by the
// exercise. In a check of hand-ins any number stands in each place where
// the expected output has one (with any blanks before it); in the project's
// own tests, whose programs start their variables at 0, the expected text
// stands exactly.
testing::AssertionResult same_run_numbers_open(const char*, const char*, const char*, std::string_view input,
                                               const Outcome& expected, const Outcome& got);
#define EXPECT_RUN_NUMBERS_OPEN(input, expected, got) \
    EXPECT_PRED_FORMAT3(::harness::same_run_numbers_open, input, expected, got)

// Whether `got` is `expected` with any number in each place where
// `expected` has one.
bool same_with_numbers_open(std::string_view expected, std::string_view got);

// True in a check of hand-ins, where the exercise is the measure, rather
// than this project's own programs.
bool judging_handins();

} // namespace harness
