// What every program does the same way: each prompt can be read before the
// program waits for its answer, and a failed write is an error.
#include <gtest/gtest.h>

#include <string>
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
    *os << (output == Output::full ? "/dev/full" : "closed");
}

} // namespace harness

namespace {

using harness::Dialogue;
using harness::Output;
using harness::test_name;

struct Exchange {
    const char* shown; // all the program has written when it waits
    const char* typed; // the answer typed then
};

struct Script {
    const char* program;
    std::vector<Exchange> exchanges;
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
    if (over == Dialogue::Over::terminal && harness::windows_programs()) {
        GTEST_SKIP() << "on a Unix terminal Wine draws a console of its own: its bytes are not the program's";
    }
    Dialogue dialogue(script.program, over);
    for (const Exchange& exchange : script.exchanges) {
        const std::string expected = harness::lines(exchange.shown);
        ASSERT_EQ(dialogue.shown_once(expected), expected) << "before typing " << exchange.typed;
        dialogue.type(exchange.typed);
    }
    const harness::Outcome run = dialogue.finish();
    EXPECT_EQ(run, harness::clean_run(script.output));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, PromptBeforeRead,
    testing::Combine(testing::ValuesIn(scripts), testing::Values(Dialogue::Over::pipes, Dialogue::Over::terminal)),
    [](const auto& info) {
        return test_name(std::get<Script>(info.param).program) +
               (std::get<Dialogue::Over>(info.param) == Dialogue::Over::pipes ? "_OverPipes" : "_OnTerminal");
    });

struct Writer {
    const char* program;
    const char* input;
};

const Writer writers[] = {
    {"product", "6\n7\n"},
    {"squared", "5\n"},
    {"squared-wide", "5\n"},
    {"fahrenheit", "100\n"},
    {"fahrenheit-short", "100\n"},
    {"circle", "1\n"},
    {"circle-short", "1\n"},
    {"greeting", ""},
};

void PrintTo(const Writer& writer, std::ostream* os)
{
    *os << writer.program;
}

class FailedWrite : public testing::TestWithParam<std::tuple<Writer, Output>> {};

TEST_P(FailedWrite, EndsWithStatusOneAndSaysWhy)
{
    const auto& [writer, output] = GetParam();
    const harness::Outcome run = harness::run(writer.program, {.input = writer.input, .stdout_as = output});
    const char* why = output == Output::full ? "No space left on device" : "Bad file descriptor";
    const std::string said = std::string(writer.program) + ": write error: " + why + "\n";
    EXPECT_EQ(run, (harness::Outcome{.out = "", .err = harness::lines(said), .status = 1, .timed_out = false}));
}

INSTANTIATE_TEST_SUITE_P(Programs, FailedWrite,
                         testing::Combine(testing::ValuesIn(writers), testing::Values(Output::full, Output::closed)),
                         [](const auto& info) {
                             return test_name(std::get<Writer>(info.param).program) +
                                    (std::get<Output>(info.param) == Output::full ? "_OnFullDevice" : "_OnClosedOutput");
                         });

} // namespace
