#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "expect.hpp"
#include "facts.hpp"

namespace {

// The two layouts: each writes the same numbers under its own header, with
// its own fixed gap between the number and its square.
struct Layout {
    const char* program;
    const char* header;
    const char* gap;
};

const Layout layouts[] = {
    {"squared", "The number it's square", "          "},                    // ten blanks
    {"squared-wide", "The number   &     it's square", "               "}, // fifteen blanks
};

struct SquareCase {
    const char* name;
    const char* input;
    const char* number; // as the row shows it
    const char* square;
    bool numbers_open; // their text is left open by the exercise: nothing is read, or none is finite
};

const SquareCase square_cases[] = {
    {"Five", "5\n", "5", "25", false},
    {"Negative", "-4\n", "-4", "16", false},
    {"Zero", "0\n", "0", "0", false},
    {"LargestWithoutWrapping", "46340\n", "46340", "2147395600", false},
    {"FirstThatWraps", "46341\n", "46341", "-2147479015", false},
    {"TwoToTheSixteenthWrapsToZero", "65536\n", "65536", "0", false},
    {"MostNegative", "-2147483648\n", "-2147483648", "0", false},
    {"LeadingZeroIsDecimal", "010\n", "10", "100", false},
    // A read of a whole line (fgets, gets) takes the empty line for the number.
    {"EmptyLineBeforeNumber", "\n\n5\n", "5", "25", false},
    {"ExtraInputOnTheLine", "  5 6 seven\n", "5", "25", false},
    {"NoNumberAtAll", "seven\n", "0", "0", true},
    {"EmptyInput", "", "0", "0", true},
};

void PrintTo(const Layout& layout, std::ostream* os)
{
    *os << layout.program;
}

void PrintTo(const SquareCase& c, std::ostream* os)
{
    facts::print_input(c, os);
}

class SquareDialogue : public testing::TestWithParam<std::tuple<Layout, SquareCase>> {};

TEST_P(SquareDialogue, WritesHeaderThenNumberBesideItsSquare)
{
    const auto& layout = std::get<Layout>(GetParam());
    const auto& c = std::get<SquareCase>(GetParam());
    const harness::Outcome run = exercise::run(layout.program, {.input = c.input});
    const std::string expected =
        facts::program(layout.program).prompts_text() + layout.header + "\n  " + c.number + layout.gap + c.square + "\n";
    if (c.numbers_open) {
        EXPECT_RUN_NUMBERS_OPEN(c.input, harness::clean_run(exercise::setting().context, expected), run);
    } else {
        EXPECT_RUN(c.input, harness::clean_run(exercise::setting().context, expected), run);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, SquareDialogue, testing::Combine(testing::ValuesIn(layouts), testing::ValuesIn(square_cases)),
                         (facts::program_and_case_name<Layout, SquareCase>));

// A number outside the 32-bit range is the C runtime's to convert (see the
// product's cases): each runtime's number, and its square.
struct OutOfRangeCase {
    const char* name;
    const char* input;
    exercise::PerRuntime row; // the number, the gap, the square
};

const OutOfRangeCase out_of_range_cases[] = {
    {"AboveLargest", "2147483648\n", {"-2147483648|0", "2147483647|1", "-2147483648|0"}},
    {"BelowSmallest", "-2147483649\n", {"2147483647|1", "-2147483648|0", "2147483647|1"}},
    {"FarBelowSmallest", "-99999999999999999999\n", {"0|0", "-2147483648|0", "-1661992959|970981377"}},
};

void PrintTo(const OutOfRangeCase& c, std::ostream* os)
{
    facts::print_input(c, os);
}

class SquareOutOfRange : public testing::TestWithParam<std::tuple<Layout, OutOfRangeCase>> {};

TEST_P(SquareOutOfRange, SquaresWhatTheRuntimeConverts)
{
    const auto& [layout, c] = GetParam();
    std::string row = c.row.get();
    row.replace(row.find('|'), 1, layout.gap);
    const harness::Outcome run = exercise::run(layout.program, {.input = c.input});
    EXPECT_RUN_NUMBERS_OPEN(c.input, harness::clean_run(exercise::setting().context, facts::program(layout.program).prompts_text() + layout.header + "\n  " + row + "\n"), run);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SquareOutOfRange,
                         testing::Combine(testing::ValuesIn(layouts), testing::ValuesIn(out_of_range_cases)),
                         (facts::program_and_case_name<Layout, OutOfRangeCase>));

} // namespace
