// What every program does the same way: each prompt can be read before the
// program waits for its answer, it ends by itself once it has its numbers,
// it ignores its arguments, and a failed write or read is an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "expect.hpp"
#include "facts.hpp"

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

using exercise::Dialogue;
using harness::Input;
using harness::Output;
using harness::test_name;

using facts::Program;

// The programs that read, each with its prompts and answers.
std::vector<Program> readers()
{
    std::vector<Program> reading;
    for (const Program& program : facts::programs()) {
        if (program.reads()) {
            reading.push_back(program);
        }
    }
    return reading;
}

// The program's own plain run: its typical input on a pipe. Each of the
// cases below asks one thing of a program beside its output, and holds it
// to its own output, which the dialogue's cases judge.
harness::Outcome plain_run(const Program& program)
{
    return exercise::run(program.name, {.input = program.input()});
}

// That run as `dialogue` shows it.
harness::Outcome as_shown(const Dialogue& dialogue, const harness::Outcome& run)
{
    harness::Outcome shown = run;
    shown.out = dialogue.as_shown(harness::plain_lines(exercise::setting().context, run.out));
    return shown;
}

// Each prompt is shown before the program waits for its answer: on a
// terminal, as the exercise asks; on a pipe too, as this project's
// programs do, flushing each prompt (a pipe's output is buffered until the
// program flushes it or ends).
void expect_each_prompt_before_its_read(const Program& program, Dialogue::Over over)
{
    const harness::Outcome plain = plain_run(program);
    const std::string plain_text = harness::plain_lines(exercise::setting().context, plain.out);
    if (!plain_text.starts_with(program.prompts_text())) {
        GTEST_SKIP() << "its prompts are not the exercise's (its dialogue's cases say how), so whether they show "
                        "before each read is not judged";
    }
    Dialogue dialogue(program.name, over);
    std::string shown;
    std::string typed;
    for (std::size_t i = 0; i < program.prompts.size(); ++i) {
        shown += program.prompts[i];
        const std::string expected = dialogue.as_shown(shown);
        ASSERT_SHOWN(typed, expected, dialogue.shown_once(expected));
        dialogue.type(program.answers[i]);
        typed += program.answers[i];
    }
    EXPECT_RUN(typed, as_shown(dialogue, plain), dialogue.finish());
}

class PromptOnTerminal : public testing::TestWithParam<Program> {};

TEST_P(PromptOnTerminal, EachPromptIsShownBeforeTheProgramWaits)
{
    expect_each_prompt_before_its_read(GetParam(), Dialogue::Over::terminal);
}

INSTANTIATE_TEST_SUITE_P(Programs, PromptOnTerminal, testing::ValuesIn(readers()),
                         [](const auto& tested) { return test_name(tested.param.name) + "_OnTerminal"; });

class PromptOnPipe : public testing::TestWithParam<Program> {};

TEST_P(PromptOnPipe, EachPromptIsShownBeforeTheProgramWaits)
{
    expect_each_prompt_before_its_read(GetParam(), Dialogue::Over::pipes);
}

INSTANTIATE_TEST_SUITE_P(Programs, PromptOnPipe, testing::ValuesIn(readers()),
                         [](const auto& tested) { return test_name(tested.param.name) + "_OverPipes"; });

// Every reading program, over pipes and on a terminal, named so in CTest's list.
using ProgramOver = std::tuple<Program, Dialogue::Over>;

std::string program_over_name(const testing::TestParamInfo<ProgramOver>& info)
{
    return test_name(std::get<Program>(info.param).name) +
           (std::get<Dialogue::Over>(info.param) == Dialogue::Over::pipes ? "_OverPipes" : "_OnTerminal");
}

// A program that has its numbers ends by itself, with no more input: the
// input stays open, as on a terminal where the user types nothing more.
class InputLeftOpen : public testing::TestWithParam<ProgramOver> {};

TEST_P(InputLeftOpen, EndsOnceItHasItsNumbers)
{
    const auto& [program, over] = GetParam();
    const harness::Outcome plain = plain_run(program);
    Dialogue dialogue(program.name, over);
    dialogue.type(program.input());
    EXPECT_RUN(program.input(), as_shown(dialogue, plain), dialogue.wait_for_end());
}

INSTANTIATE_TEST_SUITE_P(Programs, InputLeftOpen,
                         testing::Combine(testing::ValuesIn(readers()),
                                          testing::Values(Dialogue::Over::pipes, Dialogue::Over::terminal)),
                         program_over_name);

// Arguments change nothing: the programs take none.
class Arguments : public testing::TestWithParam<Program> {};

TEST_P(Arguments, ChangeNothing)
{
    const Program& program = GetParam();
    const harness::Run how{.input = program.input(), .args = {"--help", "-", "5"}};
    EXPECT_RUN(how.input, plain_run(program), exercise::run(program.name, how));
}

INSTANTIATE_TEST_SUITE_P(Programs, Arguments, testing::ValuesIn(readers()),
                         [](const auto& tested) { return test_name(tested.param.name) + "_WithArguments"; });

harness::Outcome failed_with(std::string_view out, std::string_view said)
{
    return {.out = harness::lines(exercise::setting().context, out), .err = harness::lines(exercise::setting().context, said), .status = 1, .timed_out = false};
}

// How a program ends when its output fails: with status 1 and the reason,
// but on POSIX a pipe without a reader ends it with SIGPIPE, in silence.
harness::Outcome write_failure(const Program& row, Output output, std::string_view out)
{
    if (output == Output::gone && !harness::windows_programs(exercise::setting().context)) {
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
        why = harness::windows_programs(exercise::setting().context) ? "Invalid argument" : "File too large";
        break;
    case Output::terminal_closed:
        why = "Input/output error";
        break;
    default: // gone: the C runtime's errno for Windows' ERROR_NO_DATA
        why = "Invalid argument";
        break;
    }
    return failed_with(out, std::string(row.name) + ": write error: " + why + "\n");
}

class FailedWrite : public testing::TestWithParam<std::tuple<Program, Output>> {};

TEST_P(FailedWrite, EndsWithStatusOneAndSaysWhy)
{
    const auto& [row, output] = GetParam();
    const harness::Run how{.input = row.input(), .stdout_as = output};
    if (const std::string why = harness::unsupported(exercise::setting().context, how); !why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_RUN(how.input, write_failure(row, output, ""), exercise::run(row.name, how));
}

INSTANTIATE_TEST_SUITE_P(Programs, FailedWrite,
                         testing::Combine(testing::ValuesIn(facts::programs()),
                                          testing::Values(Output::full, Output::closed, Output::gone)),
                         [](const auto& tested) {
                             const Output output = std::get<Output>(tested.param);
                             return test_name(std::get<Program>(tested.param).name) +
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
    const std::string kept = harness::lines(exercise::setting().context, row.prompts_text());
    const harness::Outcome run =
        exercise::run(row.name, {.input = row.input(), .stdout_as = output, .output_limit = kept.size()});
    // As much of its own output as the output took.
    const std::string written = harness::plain_lines(exercise::setting().context, plain_run(row).out.substr(0, kept.size()));
    EXPECT_RUN(row.input(), write_failure(row, output, written), run);
}

// The ways to fail late that this platform can make.
std::vector<Output> late_failures()
{
    std::vector<Output> outputs;
    for (const Output output : {Output::limited, Output::terminal_closed}) {
        if (harness::unsupported(exercise::setting().context, {.stdout_as = output}).empty()) {
            outputs.push_back(output);
        }
    }
    return outputs;
}

INSTANTIATE_TEST_SUITE_P(Programs, FailedLastWrite, testing::Combine(testing::ValuesIn(facts::programs()), testing::ValuesIn(late_failures())),
                         [](const auto& tested) {
                             return test_name(std::get<Program>(tested.param).name) +
                                    (std::get<Output>(tested.param) == Output::limited ? "_OnDiskFullAfterPrompts"
                                                                                    : "_OnTerminalClosedAfterPrompts");
                         });

// Input that breaks, rather than ends, is an error too: the dialogue still
// runs to its end with nothing read, then the program says why and ends
// with status 1.
class FailedRead : public testing::TestWithParam<std::tuple<Program, Input>> {};

// Why a read failed, as each runtime says it. MinGW's scanf keeps errno as
// it found it; the programs read once more, which says why.
const exercise::PerRuntime from_directory{"Is a directory", "Invalid argument", "Invalid argument"};
const exercise::PerRuntime from_closed_input{"Bad file descriptor", "Bad file descriptor", "Bad file descriptor"};

TEST_P(FailedRead, EndsWithStatusOneAndSaysWhy)
{
    const auto& [reader, input] = GetParam();
    const harness::Outcome run = exercise::run(reader.name, {.stdin_as = input});
    const std::string why = (input == Input::directory ? from_directory : from_closed_input).get();
    EXPECT_RUN_NUMBERS_OPEN(
        "", failed_with(reader.unread_output(), std::string(reader.name) + ": read error: " + why + "\n"), run);
}

INSTANTIATE_TEST_SUITE_P(Programs, FailedRead,
                         testing::Combine(testing::ValuesIn(readers()), testing::Values(Input::directory, Input::closed)),
                         [](const auto& tested) {
                             return test_name(std::get<Program>(tested.param).name) +
                                    (std::get<Input>(tested.param) == Input::directory ? "_FromDirectory" : "_FromClosedInput");
                         });

// Both streams broken: both are reported, the read first.
class FailedReadAndWrite : public testing::TestWithParam<Program> {};

// The write's reason as each runtime says it after the read's: glibc writes
// again at the last flush, which says why; MinGW's msvcrt and the UCRT do not
// write again once a write has failed, so errno still holds the read's.
const exercise::PerRuntime write_after_read{"No space left on device", "Invalid argument", "Invalid argument"};

TEST_P(FailedReadAndWrite, SaysBothAndEndsWithStatusOne)
{
    const Program& reader = GetParam();
    const harness::Run how{.stdin_as = Input::directory, .stdout_as = Output::full};
    if (const std::string why = harness::unsupported(exercise::setting().context, how); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string name = reader.name;
    EXPECT_RUN("", failed_with("", name + ": read error: " + from_directory.get() + "\n" + name +
                                       ": write error: " + write_after_read.get() + "\n"),
               exercise::run(reader.name, how));
}

INSTANTIATE_TEST_SUITE_P(Programs, FailedReadAndWrite, testing::ValuesIn(readers()),
                         [](const auto& tested) { return test_name(tested.param.name) + "_FromDirectoryToFullDevice"; });

// Every program that the build makes is held to the conventions above: one
// without its facts fails here, by name.
class EveryBuiltProgram : public testing::TestWithParam<std::string> {};

TEST_P(EveryBuiltProgram, HasItsRowsInTheConventionTables)
{
    const std::string& program = GetParam();
    const auto& every = facts::programs();
    const auto row = std::find_if(every.begin(), every.end(), [&](const Program& p) { return p.name == program; });
    ASSERT_NE(row, every.end()) << program << " has no facts in program_facts.hpp";
    EXPECT_EQ(row->prompts.size(), row->answers.size()) << program << ": one answer for each prompt";
    if (row->reads()) {
        EXPECT_FALSE(row->prompts.empty()) << program << " reads its input but shows no prompt";
    }
}

INSTANTIATE_TEST_SUITE_P(Built, EveryBuiltProgram, testing::ValuesIn(exercise::program_names()),
                         [](const auto& tested) { return test_name(tested.param); });

} // namespace
