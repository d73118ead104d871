// The comparisons that the exercise's cases make: a run that differs from
// the one expected in any one part fails and says which, and where the
// exercise leaves a number open any number stands there.
#include "exercise/expect.hpp"
#include "exercise/setting.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using harness::Outcome;

// The comparison itself: a run that differs from the one expected in any
// one part fails, and says which, however right the rest is.
struct Difference {
    // Becomes the last part of the test's name through the lambda at the instantiation, so it must
    // be unique in the table and hold only letters, digits and underscores, as GoogleTest
    // requires.
    const char* name;
    Outcome got;
    const char* said; // a line of the failure's message
};

// The run that each row below is measured against. A row copies these four values and changes one
// of them, so a change here has to be made in the rows too, or they would differ in more than one
// part.
const Outcome sound{.out = "result=42\n", .err = "", .status = 0, .timed_out = false};

// The column in the first row counts from 1: "result=" takes columns 1 to 7, "4" is column 8, and
// so the digit that differs is at column 9. The other rows keep the output right, and two of their
// messages say so, which points the reader at the status or at standard error instead.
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

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as the
// struct. Without it a failing test would print the parameter as raw bytes.
void PrintTo(const Difference& d, std::ostream* os)
{
    *os << d.name;
}

class HarnessComparison : public testing::TestWithParam<Difference> {};

TEST_P(HarnessComparison, FailsARunThatDiffersInOnePart)
{
    const Difference& d = GetParam();
    // The input is not empty here, so that the run counts as one that had numbers to read and its
    // status is judged and told as it stands.
    const testing::AssertionResult result = exercise::same_run("", "", "", "6\n7\n", sound, d.got);
    // Stops the test if the runs compare as the same, since there would then be no failure message
    // to search.
    ASSERT_FALSE(result);
    // Looks for the line anywhere in the message, because the message also shows the input and
    // both runs around it.
    EXPECT_NE(std::string(result.message()).find(d.said), std::string::npos) << result.message();
    // The counterpart of the check above: the same call with the sound run on both sides must
    // pass, which shows that the failure came from the changed part and not from a comparison that
    // fails whatever it is given.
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

// The spellings of a number differ between C runtimes, so 1.#INF00 and -nan(ind) count as numbers,
// and so do exponents and any count of decimals. Blanks are free only before a number: "result= 0
// \n" fails for the blank after the 0. The text around the numbers stays exact, so a capital R or
// a lost line end fails, and "1e" fails because an exponent needs digits.
const OpenNumbers open_numbers[] = {
    {"result=0\n", "result=-1094795586\n", true},
    {"raduis=  0.00 cm\n", "raduis= -12345.67 cm\n", true},
    {"Fahrenheit: inf   Celsius: inf\n", "Fahrenheit: 1.#INF00   Celsius: -nan(ind)\n", true},
    {"  0          0\n", "  7          49\n", true},
    {"result=0\n", "result=\n", false},
    {"result=0\n", "result= 0 \n", false},
    {"result=0\n", "Result=0\n", false},
    {"  0          0\n", "  7          49", false},
    {"Fahrenheit: 32.000000   Celsius: 0.000000\n", "Fahrenheit: 32   Celsius: 6.95322e-310\n", true},
    {"raduis= 0.000000 cm\n", "raduis= -1.5E+300 cm\n", true},
    {"result=0\n", "result=1e\n", false},
};

// The rows have no names of their own, so they share one test.
TEST(Harness, TakesAnyNumberWhereTheExerciseLeavesItOpen)
{
    for (const OpenNumbers& c : open_numbers) {
        // EXPECT rather than ASSERT, so that one wrong row does not hide those after it; the two
        // texts are added to tell which row it was.
        EXPECT_EQ(exercise::same_with_numbers_open(c.expected, c.got), c.same) << c.expected << " against " << c.got;
    }
}

// A failure in a check of hand-ins, told the same whatever a run of
// never-set memory printed: where numbers are open, each number that came
// shown as "#" (with the blanks of the expected output's number where the
// outputs line up) and the output that matches with its numbers open said
// to match; where numbers are open or nothing could be read, a status that
// main left rather than returned shown as "#" too.
struct OpenReport {
    const char* name;
    bool numbers_open; // compared by same_run_numbers_open, else by same_run
    // Quoted on the message's first line. It also decides how a status is shown when same_run
    // compares: with empty input the 9 of one row below becomes #, while after "6\n7\n" the 10 of
    // the last row stays.
    const char* input;
    Outcome expected;
    Outcome got;
    const char* message; // the whole of it
};

void PrintTo(const OpenReport& r, std::ostream* os)
{
    *os << r.name;
}

// In what came, digits inside a label are masked as well, so num1 turns into num#, while the
// expected output is shown untouched. Blanks follow the expected output: "-2147483648 0" is shown
// with the ten blanks that stand between the two zeros expected. A number with no counterpart
// loses its blanks, so "0   21845" becomes "##". A status of 0 or 1 is shown as it is, but 37 and
// 9 become #. The closing note speaks of # only where something was masked.
const OpenReport open_reports[] = {
    {"OutputMatchesStandardErrorDiffers", true, "",
     {.out = "enter the value of num1\tenter the value of num2\tresult=0\n",
      .err = "product: read error: Bad file descriptor\n", .status = 1, .timed_out = false},
     {.out = "enter the value of num1\tenter the value of num2\tresult=-1094795586\n", .err = "", .status = 0,
      .timed_out = false},
     "input:    \"\"\n"
     "expected: out \"enter the value of num1\\tenter the value of num2\\tresult=0\\n\"\n"
     "          err \"product: read error: Bad file descriptor\\n\"\n"
     "          status 1\n"
     "got:      out \"enter the value of num#\\tenter the value of num#\\tresult=#\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "standard output is as expected, with any number where it has one\n"
     "standard error differs first at line 1, column 1: expected 'p', got the end of it\n"
     "nothing could be read here, so any number may stand where the expected output has one; what came shows "
     "each number as #\n"},
    {"OutputMatchesStatusOfVoidMain", true, "",
     {.out = "The number it's square\n  0          0\n", .err = "", .status = 0, .timed_out = false},
     {.out = "The number it's square\n  -2147483648 0\n", .err = "", .status = 37, .timed_out = false},
     "input:    \"\"\n"
     "expected: out \"The number it's square\\n  0          0\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"The number it's square\\n  #          #\\n\"\n"
     "          err \"\"\n"
     "          status #\n"
     "standard output is as expected, with any number where it has one\n"
     "the output is right, but the exit status is not 0: main returns something else (in C, `void main`, or an "
     "`int main` without `return 0;`)\n"
     "nothing could be read here, so any number may stand where the expected output has one; what came shows "
     "each number, and its exit status, as #\n"},
    {"LayoutDiffersBeforeTheNumbers", true, "",
     {.out = "raduis=  0.00 cm\nArea = 0.000000 square cm\n", .err = "", .status = 0, .timed_out = false},
     {.out = "radius=-12345.67 cm\nArea = 6.9e-310 square cm\n", .err = "", .status = 0, .timed_out = false},
     "input:    \"\"\n"
     "expected: out \"raduis=  0.00 cm\\nArea = 0.000000 square cm\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"radius=  # cm\\nArea = # square cm\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "standard output differs first at line 1, column 4: expected 'u', got 'i'\n"
     "nothing could be read here, so any number may stand where the expected output has one; what came shows "
     "each number as #\n"},
    {"NoNumberWhereOneIsExpected", true, "",
     {.out = "result=0\n", .err = "", .status = 0, .timed_out = false},
     {.out = "result=\n", .err = "", .status = 1, .timed_out = false},
     "input:    \"\"\n"
     "expected: out \"result=0\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"result=\\n\"\n"
     "          err \"\"\n"
     "          status 1\n"
     "standard output differs first at line 1, column 8: expected a number, got '\\n'\n"
     "nothing could be read here, so any number may stand where the expected output has one\n"},
    {"NumberWhereNoneIsExpected", true, "",
     {.out = "result=0\n", .err = "", .status = 0, .timed_out = false},
     {.out = "result=0   21845\n", .err = "", .status = 0, .timed_out = false},
     "input:    \"\"\n"
     "expected: out \"result=0\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"result=##\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "standard output differs first at line 1, column 9: expected '\\n', got a number\n"
     "nothing could be read here, so any number may stand where the expected output has one; what came shows "
     "each number as #\n"},
    {"StatusMainLeftWithNothingToRead", false, "",
     {.out = "", .err = "product: read error: Is a directory\n", .status = 1, .timed_out = false},
     {.out = "", .err = "", .status = 9, .timed_out = false},
     "input:    \"\"\n"
     "expected: out \"\"\n"
     "          err \"product: read error: Is a directory\\n\"\n"
     "          status 1\n"
     "got:      out \"\"\n"
     "          err \"\"\n"
     "          status #\n"
     "standard error differs first at line 1, column 1: expected 'p', got the end of it\n"
     "nothing could be read here, so what came shows its exit status as #\n"},
    {"StatusMainLeftAfterNumbersRead", false, "6\n7\n",
     {.out = "result=42\n", .err = "", .status = 0, .timed_out = false},
     {.out = "result=42\n", .err = "", .status = 10, .timed_out = false},
     "input:    \"6\\n7\\n\"\n"
     "expected: out \"result=42\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"result=42\\n\"\n"
     "          err \"\"\n"
     "          status 10\n"
     "the output is right, but the exit status is not 0: main returns something else (in C, `void main`, or an "
     "`int main` without `return 0;`)\n"},
};

// In the setting of a check of hand-ins, which alone leaves numbers open.
class HandInsReport : public testing::TestWithParam<OpenReport> {
protected:
    void SetUp() override
    {
        // Starts from a copy of the setting in force, so that only the one field differs from what
        // the other tests run under.
        exercise::Setting handins = saved_;
        handins.handins = true;
        exercise::set(handins);
    }
    // GoogleTest calls this even when an ASSERT has ended the test early, so the changed setting
    // cannot reach the tests that follow in the same process.
    void TearDown() override { exercise::set(saved_); }

private:
    // Filled when the fixture is constructed, which happens anew for each test and before SetUp,
    // so it holds the setting as it was before the change.
    exercise::Setting saved_ = exercise::setting();
};

TEST_P(HandInsReport, ShowsNothingOfNeverSetMemory)
{
    const OpenReport& r = GetParam();
    const testing::AssertionResult result =
        r.numbers_open ? exercise::same_run_numbers_open("", "", "", r.input, r.expected, r.got)
                       : exercise::same_run("", "", "", r.input, r.expected, r.got);
    ASSERT_FALSE(result);
    // Compares the whole message, unlike the search for one line in the tests above: a number or
    // status that slipped through anywhere in it would make the report vary from run to run. Any
    // change of wording in the report has to be repeated in the table.
    EXPECT_EQ(std::string(result.message()), r.message);
}

INSTANTIATE_TEST_SUITE_P(Harness, HandInsReport, testing::ValuesIn(open_reports),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Windows programs' output, whose C runtime writes "\r\n" for each "\n":
// a failure tells the student's difference in the student's own text,
// never a "\r" that the runtime wrote, unless the student wrote it.
struct WindowsLineEnd {
    const char* name;
    bool numbers_open;
    // Both outputs are written as the Windows runtime would leave them, with its "\r\n" in place,
    // so the comparison has to see past the "\r" by itself.
    const char* expected;
    const char* got;
    const char* said; // the failure's line that tells where
};

void PrintTo(const WindowsLineEnd& c, std::ostream* os)
{
    *os << c.name;
}

// A "\r\n" counts as one line end in the columns and is told as '\n'. After "result=42", nine
// characters long, the line end is column 10. In "result=42\r\r\n" the last two characters are the
// runtime's, so the first "\r" is the student's own and is named at column 10.
const WindowsLineEnd windows_line_ends[] = {
    {"LineEndAfterTheLabel", false, "Welcome to our class\r\nsem182", "Welcome to our class\r\nsem182\r\n",
     "standard output differs first at line 2, column 7: expected the end of it, got '\\n'"},
    {"NoLineEndAfterTheResult", false, "result=42\r\n", "result=42",
     "standard output differs first at line 1, column 10: expected '\\n', got the end of it"},
    {"ResultShort", false, "result=42\r\n", "result=4\r\n",
     "standard output differs first at line 1, column 9: expected '2', got '\\n'"},
    {"CarriageReturnOfTheStudents", false, "result=42\r\n", "result=42\r\r\n",
     "standard output differs first at line 1, column 10: expected '\\n', got '\\r'"},
    {"NoNumberWhereOneIsExpected", true, "result=0\r\n", "result=\r\n",
     "standard output differs first at line 1, column 8: expected a number, got '\\n'"},
};

class WindowsLineEnds : public testing::TestWithParam<WindowsLineEnd> {
protected:
    void SetUp() override
    {
        exercise::Setting windows = saved_;
        windows.handins = true;
        // An empty Wine is enough to mark the programs as Windows ones, since the test only
        // compares texts from the table and runs nothing.
        windows.context.wine = harness::Wine{};
        exercise::set(windows);
    }
    void TearDown() override { exercise::set(saved_); }

private:
    exercise::Setting saved_ = exercise::setting();
};

TEST_P(WindowsLineEnds, AreNotTheStudentsDifference)
{
    const WindowsLineEnd& c = GetParam();
    // Error output, status and deadline are equal on both sides, so a failure can come from
    // standard output alone.
    const Outcome expected{.out = c.expected, .err = "", .status = 0, .timed_out = false};
    const Outcome got{.out = c.got, .err = "", .status = 0, .timed_out = false};
    const testing::AssertionResult result = c.numbers_open
                                                ? exercise::same_run_numbers_open("", "", "", "", expected, got)
                                                : exercise::same_run("", "", "", "", expected, got);
    ASSERT_FALSE(result);
    // The added line end makes the match run to the end of the message's line, so text trailing
    // after the expected words, such as a further escape, would fail the test.
    EXPECT_NE(std::string(result.message()).find(std::string(c.said) + "\n"), std::string::npos) << result.message();
}

INSTANTIATE_TEST_SUITE_P(Harness, WindowsLineEnds, testing::ValuesIn(windows_line_ends),
                         [](const auto& tested) { return std::string(tested.param.name); });

} // namespace
