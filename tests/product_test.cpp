#include <gtest/gtest.h>

#include "harness/program_run.hpp"

namespace {

struct ProductCase {
    const char* name;
    const char* input;
    const char* output;
};

// The two prompts run together on a pipe: neither ends its line.
#define PROMPTS "enter the value of num1\tenter the value of num2\t"

const ProductCase product_cases[] = {
    {"TwoLines", "6\n7\n", PROMPTS "result=42\n"},
    {"BothOnOneLine", "-3 4\n", PROMPTS "result=-12\n"},
    {"BlanksTabsAndEmptyLines", " \t\n\n  6\n\t \n\n 7 \n", PROMPTS "result=42\n"},
    {"NoLineEndAfterLastNumber", "6\n7", PROMPTS "result=42\n"},
    {"TwoToTheSixteenthSquaredWrapsToZero", "65536\n65536\n", PROMPTS "result=0\n"},
    {"LargestTimesTwoWrapsToMinusTwo", "2147483647\n2\n", PROMPTS "result=-2\n"},
    {"SmallestTimesMinusOneIsItself", "-2147483648\n-1\n", PROMPTS "result=-2147483648\n"},
    {"LettersRightAfterFirstNumber", "6abc\n7\n", PROMPTS "result=0\n"},
    {"NoNumberAtAll", "abc\n", PROMPTS "result=0\n"},
    {"OnlyOneNumber", "6\n", PROMPTS "result=0\n"},
    {"EmptyInput", "", PROMPTS "result=0\n"},
    // Ten, not eight: a leading zero is no octal prefix, and "0x" no hex one.
    {"LeadingZeroIsDecimal", "010\n3\n", PROMPTS "result=30\n"},
    {"HexPrefixIsZeroThenLetters", "0x10\n3\n", PROMPTS "result=0\n"},
};

// Names the case by its input in CTest's list.
void PrintTo(const ProductCase& c, std::ostream* os)
{
    *os << testing::PrintToString(std::string(c.input));
}

class ProductDialogue : public testing::TestWithParam<ProductCase> {};

TEST_P(ProductDialogue, WritesExactlyTheExpectedBytes)
{
    const ProductCase& c = GetParam();
    const harness::Outcome run = harness::run("product", {.input = c.input});
    EXPECT_EQ(run, harness::clean_run(c.output));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ProductDialogue, testing::ValuesIn(product_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
