#include <gtest/gtest.h>

#include <string>

#include "expect.hpp"
#include "facts.hpp"

namespace {

using harness::Input;

// Whatever its input and arguments, the greeting is the same two pieces, and
// the label ends without a line end.
struct GreetingRun {
    const char* name;
    harness::Run how;
};

const GreetingRun greeting_runs[] = {
    {"EmptyInput", {}},
    {"InputClosed", {.stdin_as = Input::closed}},
    {"InputNeverWritten", {.stdin_as = Input::held_open}},
    {"InputIgnored", {.input = "42\n"}},
    {"ArgumentsIgnored", {.args = {"--help", "5"}}},
};

void PrintTo(const GreetingRun& r, std::ostream* os)
{
    *os << r.name;
}

class Greeting : public testing::TestWithParam<GreetingRun> {};

TEST_P(Greeting, WritesGreetingLineThenLabelWithoutLineEnd)
{
    const harness::Outcome run = exercise::run("greeting", GetParam().how);
    EXPECT_RUN(GetParam().how.input, harness::clean_run(exercise::setting().context, facts::program("greeting").output()), run);
}

INSTANTIATE_TEST_SUITE_P(Runs, Greeting, testing::ValuesIn(greeting_runs),
                         facts::by_name);

} // namespace
