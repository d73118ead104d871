// What every program does the same way: each prompt can be read before the
// program waits for its answer, and a failed write or read is an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "harness/program_run.hpp"

namespace harness {

// How CTest's list names the ways of running.
void PrintTo(Dialogue::Over over, std::ostream* os)
{
    *os << (over == Dialogue::Over::pipes ? "pipes" : "terminal");
}

void PrintTo(Output output, std::ostream* os)
{
    switch (output) {
    case Output::full:
        *os << "/dev/full";
        break;
    case Output::closed:
        *os << "closed";
        break;
    case Output::limited:
        *os << "disk that fills";
        break;
    case Output::terminal_closed:
        *os << "terminal that closes";
        break;
    default:
        *os << "pipe without reader";
        break;
    }
}

void PrintTo(Input input, std::ostream* os)
{
    *os << (input == Input::directory ? "directory" : "closed");
}

} // namespace harness

namespace {

using harness::Dialogue;
using harness::Input;
using harness::Output;
using harness::test_name;

struct Step {
    const char* shown; // all the program has written when it waits
    const char* typed; // the answer typed then
};

struct Script {
    const char* program;
    std::vector<Step> steps;
    const char* output; // the whole output at the end
};

const Script scripts[] = {
    {"product",
     {{"enter the value of num1\t", "6\n"},
      {"enter the value of num1\tenter the value of num2\t", "7\n"}},
     "enter the value of num1\tenter the value of num2\tresult=42\n"},
    {"squared", {{"enter the number\t", "5\n"}}, "enter the number\tThe number it's square\n  5          25\n"},
    {"squared-wide",
     {{"enter the number\t", "5\n"}},
     "enter the number\tThe number   &     it's square\n  5               25\n"},
    {"fahrenheit",
     {{"enter the celsius degree", "100\n"}},
     "enter the celsius degreeFahrenheit: 212.000000   Celsius: 100.000000\n"},
    {"fahrenheit-short",
     {{"enter the celsius degree", "100\n"}},
     "enter the celsius degreeFahrenheit: 212.000   Celsius: 100.000\n"},
    {"circle",
     {{"enter the radius", "1\n"}},
     "enter the radiusraduis= 1.000000 cm\nArea = 3.141590 square cm\nCircumference = 6.283180 cm\n"},
    {"circle-short",
     {{"enter the radius", "1\n"}},
     "enter the radiusraduis=  1.00 cm\nArea = 3.141590 square cm\nCircumference = 6.283180 cm\n"},
};

void PrintTo(const Script& script, std::ostream* os)
{
    *os << script.program;
}

class PromptBeforeRead : public testing::TestWithParam<std::tuple<Script, Dialogue::Over>> {};

TEST_P(PromptBeforeRead, EachPromptIsShownBeforeTheProgramWaits)
{
    const auto& [script, over] = GetParam();
    Dialogue dialogue(script.program, over);
    std::string typed;
    for (const Step& step : script.steps) {
        const std::string expected = dialogue.as_shown(step.shown);
        ASSERT_SHOWN(typed, expected, dialogue.shown_once(expected));
        dialogue.type(step.typed);
        typed += step.typed;
    }
    const harness::Outcome run = dialogue.finish();
    EXPECT_RUN(typed, (harness::Outcome{.out = dialogue.as_shown(script.output), .err = "", .status = 0, .timed_out = false}), run);
}

// Every script, over pipes and on a terminal, named so in CTest's list.
using ScriptOver = std::tuple<Script, Dialogue::Over>;

std::string script_over_name(const testing::TestParamInfo<ScriptOver>& info)
{
    return test_name(std::get<Script>(info.param).program) +
           (std::get<Dialogue::Over>(info.param) == Dialogue::Over::pipes ? "_OverPipes" : "_OnTerminal");
}

const auto every_script_over_pipes_and_terminal =
    testing::Combine(testing::ValuesIn(scripts), testing::Values(Dialogue::Over::pipes, Dialogue::Over::terminal));

INSTANTIATE_TEST_SUITE_P(Programs, PromptBeforeRead, every_script_over_pipes_and_terminal, script_over_name);

// All the answers of a script, as typed at once.
std::string all_typed(const Script& script)
{
    std::string typed;
    for (const Step& step : script.steps) {
        typed += step.typed;
    }
    return typed;
}

// A program that has its numbers ends by itself, with no more input: the
// input stays open, as on a terminal where the user types nothing more.
class InputLeftOpen : public testing::TestWithParam<std::tuple<Script, Dialogue::Over>> {};

TEST_P(InputLeftOpen, EndsOnceItHasItsNumbers)
{
    const auto& [script, over] = GetParam();
    Dialogue dialogue(script.program, over);
    dialogue.type(all_typed(script));
    const harness::Outcome run = dialogue.wait_for_end();
    EXPECT_RUN(all_typed(script), (harness::Outcome{.out = dialogue.as_shown(script.output), .err = "", .status = 0, .timed_out = false}), run);
}

INSTANTIATE_TEST_SUITE_P(Programs, InputLeftOpen, every_script_over_pipes_and_terminal, script_over_name);

// Arguments change nothing: the programs take none.
class Arguments : public testing::TestWithParam<Script> {};

TEST_P(Arguments, ChangeNothing)
{
    const Script& script = GetParam();
    const harness::Run how{.input = all_typed(script), .args = {"--help", "-", "5"}};
    EXPECT_RUN(how.input, harness::clean_run(script.output), harness::run(script.program, how));
}

INSTANTIATE_TEST_SUITE_P(Programs, Arguments, testing::ValuesIn(scripts),
                         [](const auto& info) { return test_name(info.param.program) + "_WithArguments"; });

// Each program with a typical input, what it has written when it waits for
// its last answer (its prompts; nothing, if it never waits), and its whole
// output when no number can be read.
struct Program {
    const char* program;
    const char* input;
    const char* before_last_answer;
    const char* unread_output; // nullptr: the program reads nothing
};

const Program programs[] = {
    {"product", "6\n7\n", "enter the value of num1\tenter the value of num2\t",
     "enter the value of num1\tenter the value of num2\tresult=0\n"},
    {"squared", "5\n", "enter the number\t", "enter the number\tThe number it's square\n  0          0\n"},
    {"squared-wide", "5\n", "enter the number\t",
     "enter the number\tThe number   &     it's square\n  0               0\n"},
    {"fahrenheit", "100\n", "enter the celsius degree",
     "enter the celsius degreeFahrenheit: 32.000000   Celsius: 0.000000\n"},
    {"fahrenheit-short", "100\n", "enter the celsius degree",
     "enter the celsius degreeFahrenheit: 32.000   Celsius: 0.000\n"},
    {"circle", "1\n", "enter the radius",
     "enter the radiusraduis= 0.000000 cm\nArea = 0.000000 square cm\nCircumference = 0.000000 cm\n"},
    {"circle-short", "1\n", "enter the radius",
     "enter the radiusraduis=  0.00 cm\nArea = 0.000000 square cm\nCircumference = 0.000000 cm\n"},
    {"greeting", "", "", nullptr},
};

void PrintTo(const Program& row, std::ostream* os)
{
    *os << row.program;
}

harness::Outcome failed_with(std::string_view out, std::string_view said)
{
    return {.out = harness::lines(out), .err = harness::lines(said), .status = 1, .timed_out = false};
}

// How a program ends when its output fails: with status 1 and the reason,
// but on POSIX a pipe without a reader ends it with SIGPIPE, in silence.
harness::Outcome write_failure(const Program& row, Output output, std::string_view out)
{
    if (output == Output::gone && !harness::windows_programs()) {
        return {.out = "", .err = "", .status = 128 + 13 /* SIGPIPE */, .timed_out = false};
    }
    std::string why;
    switch (output) {
    case Output::full:
        why = "No space left on device";
        break;
    case Output::closed:
        why = "Bad file descriptor";
        break;
    case Output::limited: // on Windows a pipe whose reader goes, as below
        why = harness::windows_programs() ? "Invalid argument" : "File too large";
        break;
    case Output::terminal_closed:
        why = "Input/output error";
        break;
    default: // gone: the C runtime's errno for Windows' ERROR_NO_DATA
        why = "Invalid argument";
        break;
    }
    return failed_with(out, std::string(row.program) + ": write error: " + why + "\n");
}

class FailedWrite : public testing::TestWithParam<std::tuple<Program, Output>> {};

TEST_P(FailedWrite, EndsWithStatusOneAndSaysWhy)
{
    const auto& [row, output] = GetParam();
    const harness::Run how{.input = row.input, .stdout_as = output};
    if (const std::string why = harness::unsupported(how); !why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_RUN(how.input, write_failure(row, output, ""), harness::run(row.program, how));
}

INSTANTIATE_TEST_SUITE_P(Programs, FailedWrite,
                         testing::Combine(testing::ValuesIn(programs),
                                          testing::Values(Output::full, Output::closed, Output::gone)),
                         [](const auto& info) {
                             const Output output = std::get<Output>(info.param);
                             return test_name(std::get<Program>(info.param).program) +
                                    (output == Output::full     ? "_OnFullDevice"
                                     : output == Output::closed ? "_OnClosedOutput"
                                                                : "_ToPipeWithoutReader");
                         });

// Output that fails once the program waits for its last answer: on a disk
// that fills up then, the prompts' flushes succeed, and only the final one
// can tell that the result was lost; on a terminal whose window is closed
// then, stdout writes each line at once, and only the error flag tells.
class FailedLastWrite : public testing::TestWithParam<std::tuple<Program, Output>> {};

TEST_P(FailedLastWrite, EndsWithStatusOneAndSaysWhy)
{
    const auto& [row, output] = GetParam();
    const std::string kept = harness::lines(row.before_last_answer);
    const harness::Outcome run =
        harness::run(row.program, {.input = row.input, .stdout_as = output, .output_limit = kept.size()});
    EXPECT_RUN(row.input, write_failure(row, output, row.before_last_answer), run);
}

// The ways to fail late that this platform can make.
std::vector<Output> late_failures()
{
    std::vector<Output> outputs;
    for (const Output output : {Output::limited, Output::terminal_closed}) {
        if (harness::unsupported({.stdout_as = output}).empty()) {
            outputs.push_back(output);
        }
    }
    return outputs;
}

INSTANTIATE_TEST_SUITE_P(Programs, FailedLastWrite, testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(late_failures())),
                         [](const auto& info) {
                             return test_name(std::get<Program>(info.param).program) +
                                    (std::get<Output>(info.param) == Output::limited ? "_OnDiskFullAfterPrompts"
                                                                                    : "_OnTerminalClosedAfterPrompts");
                         });

// Input that breaks, rather than ends, is an error too: the dialogue still
// runs to its end with nothing read, then the program says why and ends
// with status 1.
std::vector<Program> readers()
{
    std::vector<Program> reading;
    for (const Program& row : programs) {
        if (row.unread_output != nullptr) {
            reading.push_back(row);
        }
    }
    return reading;
}

class FailedRead : public testing::TestWithParam<std::tuple<Program, Input>> {};

// Why a read failed, as each runtime says it. MinGW's scanf keeps errno as
// it found it; the programs read once more, which says why.
const harness::PerRuntime from_directory{"Is a directory", "Invalid argument", "Invalid argument"};
const harness::PerRuntime from_closed_input{"Bad file descriptor", "Bad file descriptor", "Bad file descriptor"};

TEST_P(FailedRead, EndsWithStatusOneAndSaysWhy)
{
    const auto& [reader, input] = GetParam();
    const harness::Outcome run = harness::run(reader.program, {.stdin_as = input});
    const std::string why = (input == Input::directory ? from_directory : from_closed_input).get();
    EXPECT_RUN("", failed_with(reader.unread_output, std::string(reader.program) + ": read error: " + why + "\n"), run);
}

INSTANTIATE_TEST_SUITE_P(Programs, FailedRead,
                         testing::Combine(testing::ValuesIn(readers()), testing::Values(Input::directory, Input::closed)),
                         [](const auto& info) {
                             return test_name(std::get<Program>(info.param).program) +
                                    (std::get<Input>(info.param) == Input::directory ? "_FromDirectory" : "_FromClosedInput");
                         });

// Both streams broken: both are reported, the read first.
class FailedReadAndWrite : public testing::TestWithParam<Program> {};

// The write's reason as each runtime says it after the read's: glibc writes
// again at the last flush, which says why; MinGW's msvcrt and the UCRT do not
// write again once a write has failed, so errno still holds the read's.
const harness::PerRuntime write_after_read{"No space left on device", "Invalid argument", "Invalid argument"};

TEST_P(FailedReadAndWrite, SaysBothAndEndsWithStatusOne)
{
    const Program& reader = GetParam();
    const harness::Run how{.stdin_as = Input::directory, .stdout_as = Output::full};
    if (const std::string why = harness::unsupported(how); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string name = reader.program;
    EXPECT_RUN("", failed_with("", name + ": read error: " + from_directory.get() + "\n" + name +
                                       ": write error: " + write_after_read.get() + "\n"),
               harness::run(reader.program, how));
}

INSTANTIATE_TEST_SUITE_P(Programs, FailedReadAndWrite, testing::ValuesIn(readers()),
                         [](const auto& info) { return test_name(info.param.program) + "_FromDirectoryToFullDevice"; });

// Every program that the build makes is held to the conventions above: one
// without its rows in these tables fails here, by name.
class EveryBuiltProgram : public testing::TestWithParam<std::string> {};

TEST_P(EveryBuiltProgram, HasItsRowsInTheConventionTables)
{
    const std::string& program = GetParam();
    const auto row = std::find_if(std::begin(programs), std::end(programs),
                                     [&](const Program& p) { return p.program == program; });
    ASSERT_NE(row, std::end(programs)) << program << " has no row in the table of programs";
    if (row->unread_output != nullptr) {
        EXPECT_TRUE(std::any_of(std::begin(scripts), std::end(scripts),
                                [&](const Script& s) { return s.program == program; }))
            << program << " reads its input but has no row in the table of scripts";
    }
}

INSTANTIATE_TEST_SUITE_P(Built, EveryBuiltProgram, testing::ValuesIn(harness::built_programs()),
                         [](const auto& info) { return test_name(info.param); });

} // namespace
