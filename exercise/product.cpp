#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "expect.hpp"
#include "facts.hpp"

namespace {

struct ProductCase {
    const char* name;
    const char* input;
    const char* result; // what follows the two prompts, which run together on a pipe
    bool numbers_open;  // a factor is not read, so the exercise leaves the product open
};


const ProductCase product_cases[] = {
    {"TwoLines", "6\n7\n", "result=42\n", false},
    {"BothOnOneLine", "-3 4\n", "result=-12\n", false},
    {"BlanksTabsAndEmptyLines", " \t\n\n  6\n\t \n\n 7 \n", "result=42\n", false},
    // A read of a whole line (fgets, gets) takes the empty line for the number.
    {"EmptyLineBetween", "6\n\n7\n", "result=42\n", false},
    {"NoLineEndAfterLastNumber", "6\n7", "result=42\n", false},
    {"TwoToTheSixteenthSquaredWrapsToZero", "65536\n65536\n", "result=0\n", false},
    {"LargestTimesTwoWrapsToMinusTwo", "2147483647\n2\n", "result=-2\n", false},
    {"SmallestTimesMinusOneIsItself", "-2147483648\n-1\n", "result=-2147483648\n", false},
    {"LettersRightAfterFirstNumber", "6abc\n7\n", "result=0\n", true},
    {"NoNumberAtAll", "abc\n", "result=0\n", true},
    {"OnlyOneNumber", "6\n", "result=0\n", true},
    {"EmptyInput", "", "result=0\n", true},
    // Ten, not eight: a leading zero is no octal prefix, and "0x" no hex one.
    {"LeadingZeroIsDecimal", "010\n3\n", "result=30\n", false},
    {"HexPrefixIsZeroThenLetters", "0x10\n3\n", "result=0\n", false},
};

// Names the case by its input in CTest's list.
void PrintTo(const ProductCase& c, std::ostream* os)
{
    facts::print_input(c, os);
}

class ProductDialogue : public testing::TestWithParam<ProductCase> {};

TEST_P(ProductDialogue, WritesExactlyTheExpectedBytes)
{
    const ProductCase& c = GetParam();
    const harness::Outcome run = exercise::run("product", {.input = c.input});
    const harness::Outcome expected = harness::clean_run(exercise::setting().context, facts::program("product").prompts_text() + c.result);
    if (c.numbers_open) {
        EXPECT_RUN_NUMBERS_OPEN(c.input, expected, run);
    } else {
        EXPECT_RUN(c.input, expected, run);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ProductDialogue, testing::ValuesIn(product_cases),
                         facts::by_name);

// The same input typed on a terminal, where the end of an input whose last
// line has no line end takes two Ctrl-D (or Ctrl+Z and Enter twice): the
// first only hands the line to the program.
std::vector<ProductCase> without_last_line_end()
{
    std::vector<ProductCase> cases;
    for (const ProductCase& c : product_cases) {
        if (const std::string_view input = c.input; !input.empty() && input.back() != '\n') {
            cases.push_back(c);
        }
    }
    return cases;
}

class ProductOnTerminal : public testing::TestWithParam<ProductCase> {};

TEST_P(ProductOnTerminal, ShowsTheSameDialogue)
{
    const ProductCase& c = GetParam();
    exercise::Dialogue dialogue("product", exercise::Dialogue::Over::terminal);
    dialogue.type(c.input);
    const harness::Outcome run = dialogue.finish();
    EXPECT_RUN(c.input, (harness::Outcome{.out = dialogue.as_shown(facts::program("product").prompts_text() + c.result), .err = "", .status = 0, .timed_out = false}), run);
}

INSTANTIATE_TEST_SUITE_P(Typed, ProductOnTerminal, testing::ValuesIn(without_last_line_end()),
                         facts::by_name);

// A number outside the 32-bit range is the C runtime's to convert, and the
// runtimes differ: glibc keeps the low 32 bits of its 64-bit conversion,
// which saturates; MinGW's saturates at 32 bits; the UCRT keeps the low 32
// bits of the number itself. Times 1, the result shows what was read.
struct OutOfRangeCase {
    const char* name;
    const char* input;
    exercise::PerRuntime result;
};

const OutOfRangeCase out_of_range_cases[] = {
    {"Num1AboveLargest", "2147483648\n1\n", {"-2147483648", "2147483647", "-2147483648"}},
    {"Num2AboveLargest", "1\n2147483648\n", {"-2147483648", "2147483647", "-2147483648"}},
    {"Num1BelowSmallest", "-2147483649\n1\n", {"2147483647", "-2147483648", "2147483647"}},
    {"Num2BelowSmallest", "1\n-2147483649\n", {"2147483647", "-2147483648", "2147483647"}},
    {"Num2FarAboveLargest", "1\n99999999999999999999\n", {"-1", "2147483647", "1661992959"}},
    // Here glibc's %d saturates at the 64-bit minimum, whose low bits are 0.
    {"Num2FarBelowSmallest", "1\n-99999999999999999999\n", {"0", "-2147483648", "-1661992959"}},
};

void PrintTo(const OutOfRangeCase& c, std::ostream* os)
{
    facts::print_input(c, os);
}

class ProductOutOfRange : public testing::TestWithParam<OutOfRangeCase> {};

TEST_P(ProductOutOfRange, ReadsWhatTheRuntimeConverts)
{
    const OutOfRangeCase& c = GetParam();
    const harness::Outcome run = exercise::run("product", {.input = c.input});
    EXPECT_RUN_NUMBERS_OPEN(c.input, harness::clean_run(exercise::setting().context, facts::program("product").prompts_text() + "result=" + c.result.get() + "\n"), run);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ProductOutOfRange, testing::ValuesIn(out_of_range_cases),
                         facts::by_name);

} // namespace
