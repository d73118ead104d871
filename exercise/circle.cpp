#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "expect.hpp"
#include "facts.hpp"

namespace {

struct CircleCase {
    const char* name;
    const char* input;
    const char* radius;       // as circle prints it, "%f"
    const char* short_radius; // as circle-short prints it: "%5.2f", five characters at least
    const char* area;
    const char* circumference;
    bool numbers_open; // their text is left open by the exercise: nothing is read, or none is finite
};

// Every measure is worked out by hand in decimal, then checked against the
// binary64 rounding of each step: (3.14159 * radius) * radius for the area,
// radius * 6.28318 for the circumference.
const CircleCase circle_cases[] = {
    {"One", "1\n", "1.000000", " 1.00", "3.141590", "6.283180", false},
    {"Two", "2\n", "2.000000", " 2.00", "12.566360", "12.566360", false},
    {"Ten", "10\n", "10.000000", "10.00", "314.159000", "62.831800", false},
    {"WiderThanFiveCharacters", "123.456\n", "123.456000", "123.46", "47882.179359", "775.696270", false},
    {"Negative", "-3\n", "-3.000000", "-3.00", "28.274310", "-18.849540", false},
    {"Zero", "0\n", "0.000000", " 0.00", "0.000000", "0.000000", false},
    {"WidestPadded", "9.99\n", "9.990000", " 9.99", "313.530996", "62.768968", false},
    {"RoundsUpToFiveCharacters", "9.999\n", "9.999000", "10.00", "314.096171", "62.825517", false},
    // The radius squared first would give an area ending in ...930210.
    {"FactorTimesRadiusFirst", "35191.402\n", "35191.402000", "35191.40", "3890654303.930211", "221113.913218", false},
    {"Exponent", "1e1\n", "10.000000", "10.00", "314.159000", "62.831800", false},
    // A read of a whole line (fgets, gets) takes the empty line for the number.
    {"EmptyLineBeforeNumber", "\n\n2\n", "2.000000", " 2.00", "12.566360", "12.566360", false},
    {"NoNumberAtAll", "wide\n", "0.000000", " 0.00", "0.000000", "0.000000", true},
    {"EmptyInput", "", "0.000000", " 0.00", "0.000000", "0.000000", true},
    // Padded to five characters like any other radius.
    {"Infinity", "inf\n", "inf", "  inf", "inf", "inf", true},
    {"NegativeInfinity", "-inf\n", "-inf", " -inf", "inf", "-inf", true},
};

// Where the C runtimes write their own texts: a not-a-number with its sign,
// and a radius exactly halfway between two printable decimals (0.125 in
// binary64), which glibc and MinGW round to even, as does Windows' UCRT
// since Windows 10 2004 (build 19041), as Microsoft documents its printf;
// Wine 8's ucrtbase rounds it away from zero.
struct RuntimeCase {
    const char* name;
    const char* input;
    exercise::PerRuntime radius;
    exercise::PerRuntime short_radius;
    exercise::PerRuntime area;
    exercise::PerRuntime circumference;
};

const RuntimeCase runtime_cases[] = {
    {"NegativeNotANumber",
     "-nan\n",
     {"-nan", "nan", "-nan(ind)"},
     {" -nan", "  nan", "-nan(ind)"},
     {"-nan", "nan", "-nan(ind)"},
     {"-nan", "nan", "-nan(ind)"}},
    {"HalfwayRadius",
     "0.125\n",
     {"0.125000", "0.125000", "0.125000"},
     {" 0.12", " 0.12", " 0.12", " 0.13"},
     {"0.049087", "0.049087", "0.049087"},
     {"0.785397", "0.785397", "0.785397"}},
};

// The two layouts differ only in how the radius line shows the radius.
struct Layout {
    const char* program;
    bool padded_radius;
};

const Layout layouts[] = {{"circle", false}, {"circle-short", true}};

void PrintTo(const CircleCase& c, std::ostream* os)
{
    facts::print_input(c, os);
}

void PrintTo(const Layout& layout, std::ostream* os)
{
    *os << layout.program;
}

class CircleDialogue : public testing::TestWithParam<std::tuple<Layout, CircleCase>> {};

TEST_P(CircleDialogue, WritesRadiusAreaAndCircumference)
{
    const auto& [layout, c] = GetParam();
    const harness::Outcome run = exercise::run(layout.program, {.input = c.input});
    const std::string expected = facts::program(layout.program).prompts_text() +                                     //
                                 "raduis= " + (layout.padded_radius ? c.short_radius : c.radius) + " cm\n" + //
                                 "Area = " + c.area + " square cm\n" +                                  //
                                 "Circumference = " + c.circumference + " cm\n";
    if (c.numbers_open) {
        EXPECT_RUN_NUMBERS_OPEN(c.input, harness::clean_run(exercise::setting().context, expected), run);
    } else {
        EXPECT_RUN(c.input, harness::clean_run(exercise::setting().context, expected), run);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, CircleDialogue, testing::Combine(testing::ValuesIn(layouts), testing::ValuesIn(circle_cases)),
                         (facts::program_and_case_name<Layout, CircleCase>));

void PrintTo(const RuntimeCase& c, std::ostream* os)
{
    facts::print_input(c, os);
}

class CircleOnEachRuntime : public testing::TestWithParam<std::tuple<Layout, RuntimeCase>> {};

TEST_P(CircleOnEachRuntime, WritesTheRuntimesText)
{
    const auto& [layout, c] = GetParam();
    const harness::Outcome run = exercise::run(layout.program, {.input = c.input});
    const std::string expected = facts::program(layout.program).prompts_text() + "raduis= " + (layout.padded_radius ? c.short_radius : c.radius).get() +
                                 " cm\nArea = " + c.area.get() + " square cm\nCircumference = " +
                                 c.circumference.get() + " cm\n";
    EXPECT_RUN_NUMBERS_OPEN(c.input, harness::clean_run(exercise::setting().context, expected), run);
}

INSTANTIATE_TEST_SUITE_P(Inputs, CircleOnEachRuntime,
                         testing::Combine(testing::ValuesIn(layouts), testing::ValuesIn(runtime_cases)),
                         (facts::program_and_case_name<Layout, RuntimeCase>));

} // namespace
