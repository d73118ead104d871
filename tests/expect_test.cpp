// The comparisons that the exercise's cases make: a run that differs from
// the one expected in any one part fails and says which, and where the
// exercise leaves a number open any number stands there.
#include "exercise/expect.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using harness::Outcome;

// The comparison itself: a run that differs from the one expected in any
// one part fails, and says which, however right the rest is.
struct Difference {
    const char* name;
    Outcome got;
    const char* said; // a line of the failure's message
};

const Outcome sound{.out = "result=42\n", .err = "", .status = 0, .timed_out = false};

const Difference differences[] = {
    {"OutputOnly", {.out = "result=41\n", .err = "", .status = 0, .timed_out = false},
     "standard output differs first at line 1, column 9: expected '2', got '1'"},
    {"StatusOnly", {.out = "result=42\n", .err = "", .status = 10, .timed_out = false},
     "the output is right, but the exit status is not 0"},
    {"StandardErrorOnly", {.out = "result=42\n", .err = "debug\n", .status = 0, .timed_out = false},
     "the output is right, but the program wrote to standard error too"},
    {"TimedOutOnly", {.out = "result=42\n", .err = "", .status = 0, .timed_out = true},
     "the program was still running at the deadline"},
};

void PrintTo(const Difference& d, std::ostream* os)
{
    *os << d.name;
}

class HarnessComparison : public testing::TestWithParam<Difference> {};

TEST_P(HarnessComparison, FailsARunThatDiffersInOnePart)
{
    const Difference& d = GetParam();
    const testing::AssertionResult result = exercise::same_run("", "", "", "6\n7\n", sound, d.got);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find(d.said), std::string::npos) << result.message();
    EXPECT_TRUE(exercise::same_run("", "", "", "6\n7\n", sound, sound));
}

INSTANTIATE_TEST_SUITE_P(Harness, HarnessComparison, testing::ValuesIn(differences),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Where the exercise leaves a number open, any number stands in its place,
// with any blanks before it, and nothing else changes.
struct OpenNumbers {
    const char* expected;
    const char* got;
    bool same;
};

const OpenNumbers open_numbers[] = {
    {"result=0\n", "result=-1094795586\n", true},
    {"raduis=  0.00 cm\n", "raduis= -12345.67 cm\n", true},
    {"Fahrenheit: inf   Celsius: inf\n", "Fahrenheit: 1.#INF00   Celsius: -nan(ind)\n", true},
    {"  0          0\n", "  7          49\n", true},
    {"result=0\n", "result=\n", false},
    {"result=0\n", "result= 0 \n", false},
    {"result=0\n", "Result=0\n", false},
    {"  0          0\n", "  7          49", false},
};

TEST(Harness, TakesAnyNumberWhereTheExerciseLeavesItOpen)
{
    for (const OpenNumbers& c : open_numbers) {
        EXPECT_EQ(exercise::same_with_numbers_open(c.expected, c.got), c.same) << c.expected << " against " << c.got;
    }
}

} // namespace
