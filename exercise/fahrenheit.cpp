#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "expect.hpp"
#include "facts.hpp"

namespace {

struct TemperatureCase {
    const char* name;
    const char* input;
    const char* line;       // fahrenheit's result line
    const char* short_line; // fahrenheit-short's result line
    bool numbers_open; // their text is left open by the exercise: nothing is read, or none is finite
};

// Every result is worked out by hand in decimal, then checked against the
// binary64 rounding of each step: 1.8 times the value, then plus 32.
const TemperatureCase temperature_cases[] = {
    {"Boiling", "100\n", "Fahrenheit: 212.000000   Celsius: 100.000000\n", "Fahrenheit: 212.000   Celsius: 100.000\n", false},
    {"MinusFortyOnBothScales", "-40\n", "Fahrenheit: -40.000000   Celsius: -40.000000\n",
     "Fahrenheit: -40.000   Celsius: -40.000\n", false},
    // 1.8 * 37 + 32 lies a little above 98.6; printing rounds it away.
    {"BodyTemperature", "37\n", "Fahrenheit: 98.600000   Celsius: 37.000000\n", "Fahrenheit: 98.600   Celsius: 37.000\n", false},
    {"Freezing", "0\n", "Fahrenheit: 32.000000   Celsius: 0.000000\n", "Fahrenheit: 32.000   Celsius: 0.000\n", false},
    {"AbsoluteZero", "-273.15\n", "Fahrenheit: -459.670000   Celsius: -273.150000\n",
     "Fahrenheit: -459.670   Celsius: -273.150\n", false},
    {"Exponent", "1e2\n", "Fahrenheit: 212.000000   Celsius: 100.000000\n", "Fahrenheit: 212.000   Celsius: 100.000\n", false},
    {"DecimalFraction", "36.6\n", "Fahrenheit: 97.880000   Celsius: 36.600000\n", "Fahrenheit: 97.880   Celsius: 36.600\n", false},
    // Near a printed halfway point the product's own rounding decides the
    // last digit: a fused multiply-add prints 33.408 here, and 32.019777
    // in the next case.
    {"ProductRoundedBeforeTheSumThreeDecimals", "0.7825\n", "Fahrenheit: 33.408500   Celsius: 0.782500\n",
     "Fahrenheit: 33.409   Celsius: 0.782\n", false},
    {"ProductRoundedBeforeTheSumSixDecimals", "0.0109875\n", "Fahrenheit: 32.019778   Celsius: 0.010988\n",
     "Fahrenheit: 32.020   Celsius: 0.011\n", false},
    // A read of a whole line (fgets, gets) takes the empty line for the number.
    {"EmptyLineBeforeNumber", "\n\n100\n", "Fahrenheit: 212.000000   Celsius: 100.000000\n",
     "Fahrenheit: 212.000   Celsius: 100.000\n", false},
    {"ExtraInputOnTheLine", "  100 degrees\n", "Fahrenheit: 212.000000   Celsius: 100.000000\n",
     "Fahrenheit: 212.000   Celsius: 100.000\n", false},
    {"NoNumberAtAll", "warm\n", "Fahrenheit: 32.000000   Celsius: 0.000000\n", "Fahrenheit: 32.000   Celsius: 0.000\n", true},
    {"EmptyInput", "", "Fahrenheit: 32.000000   Celsius: 0.000000\n", "Fahrenheit: 32.000   Celsius: 0.000\n", true},
    {"Infinity", "inf\n", "Fahrenheit: inf   Celsius: inf\n", "Fahrenheit: inf   Celsius: inf\n", true},
    {"NegativeInfinity", "-infinity\n", "Fahrenheit: -inf   Celsius: -inf\n", "Fahrenheit: -inf   Celsius: -inf\n", true},
    {"NotANumber", "nan\n", "Fahrenheit: nan   Celsius: nan\n", "Fahrenheit: nan   Celsius: nan\n", true},
};

// Where the C runtimes write their own texts: a not-a-number with its sign.
struct RuntimeCase {
    const char* name;
    const char* input;
    exercise::PerRuntime line; // the same in both layouts
};

const RuntimeCase runtime_cases[] = {
    {"NegativeNotANumber",
     "-nan\n",
     {"Fahrenheit: -nan   Celsius: -nan\n", "Fahrenheit: nan   Celsius: nan\n",
      "Fahrenheit: -nan(ind)   Celsius: -nan(ind)\n"}},
};

// The two layouts differ only in the decimals of the result line.
struct Layout {
    const char* program;
    bool three_decimals;
};

const Layout layouts[] = {{"fahrenheit", false}, {"fahrenheit-short", true}};

void PrintTo(const TemperatureCase& c, std::ostream* os)
{
    facts::print_input(c, os);
}

void PrintTo(const Layout& layout, std::ostream* os)
{
    *os << layout.program;
}

class TemperatureDialogue : public testing::TestWithParam<std::tuple<Layout, TemperatureCase>> {};

TEST_P(TemperatureDialogue, WritesFahrenheitBesideCelsius)
{
    const auto& [layout, c] = GetParam();
    const harness::Outcome run = exercise::run(layout.program, {.input = c.input});
    const harness::Outcome expected =
        harness::clean_run(exercise::setting().context, facts::program(layout.program).prompts_text() + (layout.three_decimals ? c.short_line : c.line));
    if (c.numbers_open) {
        EXPECT_RUN_NUMBERS_OPEN(c.input, expected, run);
    } else {
        EXPECT_RUN(c.input, expected, run);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, TemperatureDialogue,
                         testing::Combine(testing::ValuesIn(layouts), testing::ValuesIn(temperature_cases)),
                         (facts::program_and_case_name<Layout, TemperatureCase>));

void PrintTo(const RuntimeCase& c, std::ostream* os)
{
    facts::print_input(c, os);
}

class TemperatureOnEachRuntime : public testing::TestWithParam<std::tuple<Layout, RuntimeCase>> {};

TEST_P(TemperatureOnEachRuntime, WritesTheRuntimesText)
{
    const auto& [layout, c] = GetParam();
    const harness::Outcome run = exercise::run(layout.program, {.input = c.input});
    EXPECT_RUN_NUMBERS_OPEN(c.input, harness::clean_run(exercise::setting().context, facts::program(layout.program).prompts_text() + c.line.get()), run);
}

INSTANTIATE_TEST_SUITE_P(Inputs, TemperatureOnEachRuntime,
                         testing::Combine(testing::ValuesIn(layouts), testing::ValuesIn(runtime_cases)),
                         (facts::program_and_case_name<Layout, RuntimeCase>));

} // namespace
