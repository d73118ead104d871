// The harness itself, where a fault of its own would hide a program's: run
// on a helper program that does what the programs under test never should.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <tuple>
#include <cstdio>
#include <optional>

#include "exercise/expect.hpp"
#include "exercise/setting.hpp"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include "harness/session.hpp"

namespace harness {

void PrintTo(Dialogue::Over over, std::ostream* os)
{
    *os << (over == Dialogue::Over::pipes ? "pipes" : "terminal");
}

} // namespace harness

namespace {

using namespace std::chrono_literals;
using harness::Dialogue;
using harness::Outcome;

// The build's settings, unconfined unless a run says otherwise.
const harness::Context& context()
{
    return exercise::setting().context;
}

Outcome run_of(const std::string& program, const harness::Run& how)
{
    return harness::run(context(), program, how);
}

std::string helper()
{
    return HELPER_PROGRAM;
}

std::string helper_copy()
{
    return HELPER_COPY;
}

const auto pipes_and_terminal = testing::Values(Dialogue::Over::pipes, Dialogue::Over::terminal);

std::string over_name(const testing::TestParamInfo<Dialogue::Over>& info)
{
    return info.param == Dialogue::Over::pipes ? "OverPipes" : "OnTerminal";
}

// A deadline short enough for a test that must reach it, long enough for a
// program to start under a launcher such as valgrind on a busy machine.
constexpr auto short_limit = 5s;

Outcome ended_well(std::string_view out, std::string_view err = "")
{
    return {.out = std::string(out), .err = std::string(err), .status = 0, .timed_out = false};
}

// Each word arrives as it was given: on Windows, where a command line is one
// string, blanks, quotes and backslashes are quoted so that it splits back,
// and a word that is not ASCII goes in UTF-16, which the helper reads (the
// programs under test, which take no arguments, would get it in the ANSI
// code page).
TEST(Harness, PassesEachArgumentAsItIs)
{
    const Outcome run = run_of(helper(),
                                     {.args = {"args", "two words", "say \"hi\"", "ends in \\", "", R"(a\\b\"c)",
                                               R"(\\server\share\)", "Zoë ï"}});
    EXPECT_EQ(run, harness::clean_run("[two words]\n[say \"hi\"]\n[ends in \\]\n[]\n[a\\\\b\\\"c]\n"
                                      "[\\\\server\\share\\]\n[Zoë ï]\n"));
}

// A program in a folder whose name is not ASCII, as a user's may be.
TEST(Harness, StartsAProgramFromAFolderWhoseNameIsNotAscii)
{
    ASSERT_NE(helper_copy().find("ï"), std::string::npos);
    EXPECT_EQ(run_of(helper_copy(), {.args = {"args", "x"}}), harness::clean_run("[x]\n"));
}

// A program that cannot be started is an error that names it and says why.
TEST(Harness, SaysWhyAProgramCannotStart)
{
    const std::string missing = helper_copy() + "-missing";
    try {
        run_of(missing, {});
        FAIL() << "started " << missing;
    } catch (const std::runtime_error& error) {
        const std::string said = error.what();
        const std::string start = "cannot start " + missing + ": ";
        ASSERT_EQ(said.substr(0, start.size()), start);
        const std::string reason = said.substr(start.size());
        if (harness::windows_programs()) {
            // The system's own text, in the system's language: a sentence, not a number.
            EXPECT_EQ(reason.find_first_of("0123456789"), std::string::npos) << reason;
            EXPECT_GT(reason.size(), 5U) << reason;
        } else {
            EXPECT_EQ(reason, "No such file or directory");
        }
    }
}

// How a program ended, the same on every platform.
struct Ending {
    const char* name;
    const char* mode;
    int status;
};

const Ending endings[] = {
    {"Crash", "crash", 128 + 11}, // SIGSEGV, or an access violation
    {"Abort", "abort", 128 + 6},  // SIGABRT, or the runtimes' abort()
};

void PrintTo(const Ending& ending, std::ostream* os)
{
    *os << ending.mode;
}

class HarnessEnding : public testing::TestWithParam<Ending> {};

TEST_P(HarnessEnding, TellsTheStatusOfTheSignal)
{
    const Outcome run = run_of(helper(), {.args = {GetParam().mode}});
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_FALSE(run.timed_out);
}

INSTANTIATE_TEST_SUITE_P(Harness, HarnessEnding, testing::ValuesIn(endings),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The launcher that the build sets, if any (valgrind for memcheck), runs
// each program: a read of memory never written, which it reports, ends the
// run with its error status; without one, the run ends well.
TEST(Harness, RunsEachProgramBehindTheLauncher)
{
    const Outcome ran = run_of(helper(), {.args = {"uninitialised"}});
    if (!context().launcher.empty()) {
        EXPECT_NE(ran.status, 0) << context().launcher.front() << " did not see the uninitialised read";
    } else {
        EXPECT_EQ(ran.status, 0);
    }
}

// Far more than a pipe holds, on both streams, before the program reads an
// input far larger than a pipe holds too: nothing blocks, and nothing is
// lost. Half of what the harness keeps of a stream.
constexpr std::size_t flood = 1 << 19;

Outcome flooded()
{
    return ended_well(std::string(flood, 'x') + harness::lines("read 524288\n"), std::string(flood, 'x'));
}

TEST(Harness, WritesInputWhileReadingOutput)
{
    const Outcome run = run_of(helper(),
                                     {.input = std::string(flood, 'i'), .args = {"flood", std::to_string(flood)}});
    EXPECT_EQ(run, flooded());
}

TEST(Harness, TypesWhileReadingOutput)
{
    Dialogue dialogue(context(), helper(), Dialogue::Over::pipes, {"flood", std::to_string(flood)});
    dialogue.type(std::string(flood, 'i'));
    EXPECT_EQ(dialogue.finish(), flooded());
}

// Input for a program that has ended without reading it: the harness
// neither dies of SIGPIPE nor waits on a pipe that it reads itself.
TEST(Harness, WritesInputForAProgramThatHasEnded)
{
    EXPECT_EQ(run_of(helper(), {.input = std::string(flood, 'i'), .args = {"args"}}),
              harness::clean_run(""));
}

// The deadline ends a program that never ends, keeps what it wrote, and
// says so.
TEST(Harness, KillsAProgramAtTheDeadline)
{
    const Outcome run = run_of(helper(), {.args = {"hang"}, .time_limit = short_limit});
    EXPECT_EQ(run, (Outcome{.out = harness::lines("started\n"), .err = "", .status = 128 + 9, .timed_out = true}));
}

// A program that ends, leaving a child of its own on its output: the run
// reaches the deadline, says so, and the child does not outlive it.
TEST(Harness, KillsWhatAProgramLeftRunning)
{
    // It ends with the program, which had ended well, before the deadline.
    const Outcome run = run_of(helper(), {.args = {"orphan"}, .time_limit = short_limit});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.bound, "");
    EXPECT_EQ(run.status, 0);
    const std::string pid = run.out.substr(0, run.out.find_first_of("\r\n"));
    ASSERT_GT(std::stol(pid), 0) << run.out;
    EXPECT_EQ(run_of(helper(), {.args = {"running", pid}}), harness::clean_run("gone\n"));
}

// Input held open is never ended: the program sees nothing to read, and no
// end either.
TEST(Harness, HoldsInputOpen)
{
    EXPECT_EQ(run_of(helper(), {.stdin_as = harness::Input::held_open, .args = {"input"}}),
              harness::clean_run("open\n"));
    EXPECT_EQ(run_of(helper(), {.args = {"input"}}), harness::clean_run("closed\n"));
}

// A writer of the input that fails: the failure comes out where the test
// called, naming what failed, rather than ending the test program.
class FailingSink : public harness::backend::Sink {
public:
    void write(std::string_view) override { throw std::runtime_error("writing the input: broken on purpose"); }
    void end() override {}
};

TEST(Harness, RethrowsWhatWritingTheInputFailedWith)
{
    using namespace harness::backend;
    Started started = start(launch(context(), helper(), {"echo"}, false, nullptr), {});
    started.in = std::make_unique<FailingSink>();
    Exchange exchange(std::move(started), Clock::now() + context().time_limit, context().bounds);
    exchange.type("6\n");
    EXPECT_THROW(
        {
            try {
                exchange.finish();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "writing the input: broken on purpose");
                throw;
            }
        },
        std::runtime_error);
}

class HarnessDialogue : public testing::TestWithParam<Dialogue::Over> {};

// Dialogues dropped right after they start, as by an ASSERT that fails
// there, end at once, each with all it started.
TEST_P(HarnessDialogue, EndsADialogueDroppedAtOnce)
{
    for (int i = 0; i < 20; ++i) {
        const Dialogue dropped(context(), helper(), GetParam(), {"hang"});
    }
}

// Input that ends after a partial line: on a terminal it takes two Ctrl-D
// (or Ctrl+Z and Enter), the first only handing the line to the program.
// Well within the deadline.
TEST_P(HarnessDialogue, EndsInputAfterAPartialLine)
{
    Dialogue dialogue(context(), helper(), GetParam(), {"echo"});
    dialogue.type("6\n7");
    EXPECT_EQ(dialogue.finish(), ended_well(dialogue.as_shown("67")));
}

// What a program writes a moment after what the test waits for shows too,
// before the test types its answer.
TEST_P(HarnessDialogue, ShowsWhatComesJustAfter)
{
    Dialogue dialogue(context(), helper(), GetParam(), {"late"});
    EXPECT_EQ(dialogue.shown_once(dialogue.as_shown("early")), dialogue.as_shown("earlylate"));
    dialogue.type("\n");
    EXPECT_EQ(dialogue.finish(), ended_well(dialogue.as_shown("earlylate")));
}

// Standard error is read, and kept apart from what is shown, on a terminal
// too; an outcome that differs in it alone is another outcome.
TEST_P(HarnessDialogue, KeepsStandardErrorApart)
{
    Dialogue dialogue(context(), helper(), GetParam(), {"stderr", "oops"});
    const Outcome run = dialogue.finish();
    EXPECT_EQ(run, ended_well("", harness::lines("oops\n")));
    EXPECT_NE(run, ended_well(""));
}

// Left open, the input stays open: the program waits on it, sees no end.
TEST_P(HarnessDialogue, LeavesTheInputOpen)
{
    Dialogue dialogue(context(), helper(), GetParam(), {"input"});
    EXPECT_EQ(dialogue.wait_for_end(), ended_well(dialogue.as_shown("open\n")));
}

// A prompt that never shows (one not flushed before the read), or stops
// short of what is expected (one without its last character): after a few
// seconds with nothing new, the dialogue takes what is shown as all there
// is, well before the deadline.
TEST_P(HarnessDialogue, StopsWaitingForAPromptThatDoesNotShow)
{
    Dialogue dialogue(context(), helper(), GetParam(), {"echo"});
    EXPECT_EQ(dialogue.shown_once("never shown"), "");
    EXPECT_EQ(dialogue.finish(), ended_well(""));
}

// Where the platform shows a program blocked in a read of its input
// (Linux), or tells its processor time, which stays still while it waits
// (Windows, Wine), the dialogue takes that as the end of what it shows:
// far sooner than the silence limit.
TEST_P(HarnessDialogue, SeesTheProgramWaitForItsInput)
{
    Dialogue dialogue(context(), helper(), GetParam(), {"echo"});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(dialogue.shown_once("never shown"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, harness::backend::silence_limit / 2);
    EXPECT_EQ(dialogue.finish(), ended_well(""));
}

INSTANTIATE_TEST_SUITE_P(Harness, HarnessDialogue, pipes_and_terminal, over_name);

// A terminal of the usual width, 80 characters, as its program sees it.
TEST(Harness, GivesATerminalOfTheUsualWidth)
{
    Dialogue dialogue(context(), helper(), Dialogue::Over::terminal, {"width"});
    EXPECT_EQ(dialogue.width(), 80U);
    EXPECT_EQ(dialogue.finish(), ended_well(dialogue.as_shown("80\n")));
}

// What a terminal shows, as a person sees it: on a console, a tab is blanks
// up to the cursor's column, the next multiple of 8.
TEST(Harness, ShowsATabUpToTheCursor)
{
    Dialogue dialogue(context(), helper(), Dialogue::Over::terminal, {"echo"});
    dialogue.type("ab\t\n");
    const std::string shown = harness::windows_programs() ? "ab      " : "ab\t";
    EXPECT_EQ(dialogue.shown_once(shown), shown);
    EXPECT_EQ(dialogue.finish(), ended_well(shown));
}

// A row exactly as wide as the terminal: a console moves the cursor to the
// next row at once.
TEST(Harness, ShowsARowAsWideAsTheTerminal)
{
    Dialogue dialogue(context(), helper(), Dialogue::Over::terminal, {"echo"});
    const std::string row(dialogue.width(), '#');
    ASSERT_FALSE(row.empty());
    dialogue.type(row + "\n");
    const std::string shown = dialogue.as_shown(row);
    EXPECT_EQ(dialogue.shown_once(shown), shown);
    EXPECT_EQ(dialogue.finish(), ended_well(shown));
}

// Far more than a screen holds: all of it shows, what scrolled past too.
TEST(Harness, ShowsAllThatScrolledPast)
{
    constexpr std::size_t written = 200000;
    Dialogue dialogue(context(), helper(), Dialogue::Over::terminal, {"flood", std::to_string(written)});
    const Outcome run = dialogue.finish();
    EXPECT_EQ(run, ended_well(dialogue.as_shown(std::string(written, 'x') + "read 0\n"), std::string(written, 'x')));
}

// More rows than a console holds: said, rather than shown in part. A
// pseudo-terminal is a stream, which shows them all.
TEST(Harness, SaysWhenAConsoleCannotHoldAllThatWasWritten)
{
    constexpr std::size_t rows = 10000;
    Dialogue dialogue(context(), helper(), Dialogue::Over::terminal, {"lines", std::to_string(rows)});
    if (!harness::windows_programs()) {
        EXPECT_EQ(dialogue.finish(), ended_well(std::string(rows, '\n')));
        return;
    }
    try {
        dialogue.finish();
        FAIL() << "the whole run showed on the console";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the program wrote more than the console's 9999 rows hold");
    }
}

// What a hand-in may do that nobody has read: each is ended or refused,
// and told, within seconds, nothing of it left running, nothing written
// outside its scratch folder.
std::string unconfinable()
{
    if (harness::windows_programs()) {
        return "on Windows a run is confined to its working folder and its job's bounds only";
    }
    const Outcome probe = run_of(helper(), {.args = {"args", "x"}, .confined = true});
    return probe == harness::clean_run("[x]\n") ? "" : "bubblewrap cannot confine a run here: " + probe.err;
}

TEST(Harness, EndsEndlessOutputAtTheBound)
{
    const Outcome run = run_of(helper(), {.args = {"endless"}, .time_limit = short_limit});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.bound, "wrote more than 1 MiB to standard output: an endless loop?");
    EXPECT_EQ(run.out.size(), std::size_t{1} << 20);
    EXPECT_TRUE(run.out.starts_with("again and again "));
}

TEST(Harness, EndsABusyLoopAtItsProcessorTime)
{
    // Under Wine, which does not hold a job's processes to their processor
    // time as Windows does, the harness itself ends it then.
    const std::string seconds = std::to_string(context().bounds.processor.count());
    const Outcome run = run_of(helper(), {.args = {"busy"}, .time_limit = 3 * short_limit});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.bound, "used more than " + seconds + " s of processor time: an endless loop?");
    EXPECT_EQ(run.ending(), harness::Ending::processor_bound);
}

TEST(Harness, RefusesMemoryPastTheBound)
{
    if (harness::on_wine()) {
        GTEST_SKIP() << "Wine does not hold a job's processes to their memory, as Windows does";
    }
    if (context().bounds.memory == 0) {
        GTEST_SKIP() << "this build's programs run without a memory bound: its sanitizers or valgrind need the "
                        "address space";
    }
    EXPECT_EQ(run_of(helper(), {.args = {"allocate", "2048"}}), harness::clean_run("refused\n"));
    EXPECT_EQ(run_of(helper(), {.args = {"allocate", "64"}}), harness::clean_run("allocated\n"));
}

// A program that ends, leaving a process of its own session holding its
// output: the run ends, and so does what it left.
TEST(Harness, EndsWhatEscapedIntoASessionOfItsOwn)
{
    // Unconfined on POSIX, it would outlive the run: there, nothing is tried.
    const bool confinable = unconfinable().empty();
    if (!confinable && !harness::windows_programs()) {
        GTEST_SKIP() << unconfinable();
    }
    const Outcome run = run_of(helper(),
                                     {.args = {"escape", "escaped-helper"}, .time_limit = short_limit,
                                      .confined = confinable});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    if (harness::windows_programs()) {
        // The job holds it, and cannot be left.
        const std::string pid = run.out.substr(0, run.out.find_first_of("\r\n"));
        EXPECT_EQ(run_of(helper(), {.args = {"running", pid}}), harness::clean_run("gone\n"));
        return;
    }
    EXPECT_EQ(run.bound, "");
    EXPECT_EQ(run_of(helper(), {.args = {"alive", "escaped-helper"}}),
              harness::clean_run("gone\n"));
}

TEST(Harness, EndsEverySleeperWithTheRun)
{
    const Outcome run = run_of(helper(),
                                     {.args = {"sleepers", "30", "sleeping-helper"}, .time_limit = short_limit});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run, harness::clean_run("30\n"));
    EXPECT_EQ(run_of(helper(), {.args = {"alive", "sleeping-helper"}}),
              harness::clean_run("gone\n"));
}

TEST(Harness, ConfinesARunToItsScratchFolder)
{
    const std::string why = unconfinable();
    if (!why.empty() && !harness::windows_programs()) {
        GTEST_SKIP() << why;
    }
    // Its working folder is a scratch folder of its own, not the harness's.
    EXPECT_EQ(run_of(helper(), {.args = {"write", "written-by-helper"}, .confined = true}),
              harness::clean_run("written\n"));
    EXPECT_EQ(std::fopen("written-by-helper", "r"), nullptr) << "written in the harness's own folder";
    if (harness::windows_programs()) {
        return; // there, the rest of the disk and the network are not kept from it
    }
    const std::optional<std::string> home = harness::environment_variable("HOME");
    ASSERT_TRUE(home);
    const std::string outside = *home + "/written-by-helper";
    std::remove(outside.c_str());
    EXPECT_EQ(run_of(helper(), {.args = {"write", "home"}, .confined = true}),
              harness::clean_run("written\n"));
    EXPECT_EQ(std::fopen(outside.c_str(), "r"), nullptr) << outside << " was written";
    EXPECT_EQ(run_of(helper(), {.args = {"write", outside}, .confined = true}),
              harness::clean_run("refused\n"));
    EXPECT_EQ(std::fopen(outside.c_str(), "r"), nullptr) << outside << " was written";
#ifndef _WIN32
    // A port that listens on this machine: reached unconfined, not confined.
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening, 4), 0);
    ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    EXPECT_EQ(run_of(helper(), {.args = {"connect", port}}), harness::clean_run("connected\n"));
    EXPECT_EQ(run_of(helper(), {.args = {"connect", port}, .confined = true}),
              harness::clean_run("refused\n"));
    close(listening);
#endif
}

} // namespace
