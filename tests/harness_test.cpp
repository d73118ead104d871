// The harness itself, where a fault of its own would hide a program's: run
// on a helper program that does what the programs under test never should.
#include <gtest/gtest.h>

#include <string>

#include "harness/program_run.hpp"

namespace {

using harness::Dialogue;

// Each word arrives as it was given: on Windows, where a command line is one
// string, blanks, quotes and backslashes are quoted so that it splits back.
TEST(Harness, PassesEachArgumentAsItIs)
{
    const harness::Outcome run =
        harness::run(harness::helper_program(),
                     {.args = {"args", "two words", "say \"hi\"", "ends in \\", "", R"(a\\b\"c)", R"(\\server\share\)"}});
    EXPECT_EQ(run, harness::clean_run("[two words]\n[say \"hi\"]\n[ends in \\]\n[]\n[a\\\\b\\\"c]\n[\\\\server\\share\\]\n"));
}

// A crash ends the run at once, with no dialog to wait on, and says so in
// its status: that of SIGSEGV on every platform.
TEST(Harness, TellsACrashByItsStatus)
{
    const harness::Outcome run = harness::run(harness::helper_program(), {.args = {"crash"}});
    EXPECT_EQ(run.status, 128 + 11);
    EXPECT_FALSE(run.timed_out);
}

// Far more than a pipe holds, on both streams, before the program reads an
// input far larger than a pipe holds too: nothing blocks, and nothing is lost.
constexpr std::size_t flood = 1 << 20;

harness::Outcome flooded()
{
    return {.out = std::string(flood, 'x') + harness::lines("read 1048576\n"),
            .err = std::string(flood, 'x'),
            .status = 0,
            .timed_out = false};
}

TEST(Harness, WritesInputWhileReadingOutput)
{
    const harness::Outcome run = harness::run(harness::helper_program(),
                                              {.input = std::string(flood, 'i'), .args = {"flood", std::to_string(flood)}});
    EXPECT_EQ(run, flooded());
}

TEST(Harness, TypesWhileReadingOutput)
{
    Dialogue dialogue(harness::helper_program(), Dialogue::Over::pipes, {"flood", std::to_string(flood)});
    dialogue.type(std::string(flood, 'i'));
    EXPECT_EQ(dialogue.finish(), flooded());
}

// A row exactly as wide as the terminal: a console moves the cursor to the
// next row at once.
TEST(Harness, ShowsARowAsWideAsTheTerminal)
{
    Dialogue dialogue(harness::helper_program(), Dialogue::Over::terminal, {"echo"});
    const std::string row(dialogue.width(), '#');
    ASSERT_FALSE(row.empty());
    dialogue.type(row + "\n");
    const std::string shown = dialogue.as_shown(row);
    EXPECT_EQ(dialogue.shown_once(shown), shown);
    EXPECT_EQ(dialogue.finish(), (harness::Outcome{.out = shown, .err = "", .status = 0, .timed_out = false}));
}

} // namespace
