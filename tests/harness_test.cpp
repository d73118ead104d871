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

#include <filesystem>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include "harness/session.hpp"
#ifndef _WIN32
#include "harness/cgroup_posix.hpp"
#endif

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
// A deadline for a run that must end before it: far from what the run
// takes under valgrind on a fully busy machine, and costing nothing when
// the run ends as it should.
constexpr auto far_limit = 60s;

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
    EXPECT_EQ(run, harness::clean_run(context(), "[two words]\n[say \"hi\"]\n[ends in \\]\n[]\n[a\\\\b\\\"c]\n"
                                      "[\\\\server\\share\\]\n[Zoë ï]\n"));
}

// A program in a folder whose name is not ASCII, as a user's may be.
TEST(Harness, StartsAProgramFromAFolderWhoseNameIsNotAscii)
{
    ASSERT_NE(helper_copy().find("ï"), std::string::npos);
    EXPECT_EQ(run_of(helper_copy(), {.args = {"args", "x"}}), harness::clean_run(context(), "[x]\n"));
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
        if (harness::windows_programs(context())) {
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

// A status above 128 is 128 and a signal's number only up to the last
// signal that there is: exit(-1) gives 255, which is a program's own.
struct StatusEnding {
    int status;
    harness::Ending ending;
};

void PrintTo(const StatusEnding& tested, std::ostream* os)
{
    *os << "status " << tested.status;
}

class HarnessStatus : public testing::TestWithParam<StatusEnding> {};

TEST_P(HarnessStatus, TellsASignalFromAStatusOfTheProgramsOwn)
{
    const Outcome run{.out = "", .err = "", .status = GetParam().status, .timed_out = false};
    EXPECT_EQ(run.ending(), GetParam().ending) << GetParam().status;
}

INSTANTIATE_TEST_SUITE_P(Harness, HarnessStatus,
                         testing::Values(StatusEnding{1, harness::Ending::exited},
                                         StatusEnding{128 + 11, harness::Ending::signalled},
                                         StatusEnding{128 + 64, harness::Ending::signalled},
                                         StatusEnding{128 + 65, harness::Ending::exited},
                                         StatusEnding{255, harness::Ending::exited}));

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
    return ended_well(std::string(flood, 'x') + harness::lines(context(), "read 524288\n"), std::string(flood, 'x'));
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
              harness::clean_run(context(), ""));
}

// The deadline ends a program that never ends, keeps what it wrote, and
// says so.
TEST(Harness, KillsAProgramAtTheDeadline)
{
    const Outcome run = run_of(helper(), {.args = {"hang"}, .time_limit = short_limit});
    EXPECT_EQ(run, (Outcome{.out = harness::lines(context(), "started\n"), .err = "", .status = 128 + 9, .timed_out = true}));
}

// A program that ends, leaving a child of its own on its output: the run
// reaches the deadline, says so, and the child does not outlive it.
TEST(Harness, KillsWhatAProgramLeftRunning)
{
    // It ends with the program, which had ended well, before the deadline.
    const Outcome run = run_of(helper(), {.args = {"orphan"}, .time_limit = far_limit});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.bound, "");
    EXPECT_EQ(run.status, 0);
    const std::string pid = run.out.substr(0, run.out.find_first_of("\r\n"));
    ASSERT_GT(std::stol(pid), 0) << run.out;
    EXPECT_EQ(run_of(helper(), {.args = {"running", pid}}), harness::clean_run(context(), "gone\n"));
}

// Input held open is never ended: the program sees nothing to read, and no
// end either.
TEST(Harness, HoldsInputOpen)
{
    EXPECT_EQ(run_of(helper(), {.stdin_as = harness::Input::held_open, .args = {"input"}}),
              harness::clean_run(context(), "open\n"));
    EXPECT_EQ(run_of(helper(), {.args = {"input"}}), harness::clean_run(context(), "closed\n"));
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

// A child that has ended as told: which bounds it used up, and whether its
// memory came to its bound.
class EndedChild : public harness::backend::Child {
public:
    EndedChild(bool processor, bool memory, bool reached) : processor_(processor), memory_(memory), reached_(reached) {}
    std::optional<int> status() override { return 128 + 9; }
    void kill() override {}
    bool used_up_processor() const override { return processor_; }
    bool used_up_memory() const override { return memory_; }
    bool reached_its_memory() const override { return reached_; }

private:
    bool processor_;
    bool memory_;
    bool reached_;
};

struct EndedBy {
    const char* name;
    bool processor, memory, reached;
    harness::Bound bound;
};

void PrintTo(const EndedBy& ended, std::ostream* os)
{
    *os << ended.name;
}

class HarnessBound : public testing::TestWithParam<EndedBy> {};

// Which bound a run is said to have used up: a run that used its
// processor time where its memory stood at its bound (the kernel taking
// back what it could, before its OOM killer acted) ran out of memory.
TEST_P(HarnessBound, TellsTheBoundThatEndedARun)
{
    using namespace harness::backend;
    const EndedBy& ended = GetParam();
    Started started;
    started.child = std::make_unique<EndedChild>(ended.processor, ended.memory, ended.reached);
    Exchange exchange(std::move(started), Clock::now() + 60s, context().bounds);
    EXPECT_EQ(exchange.finish().reached, ended.bound);
}

INSTANTIATE_TEST_SUITE_P(
    Harness, HarnessBound,
    testing::Values(EndedBy{"Processor", true, false, false, harness::Bound::processor},
                    EndedBy{"Memory", false, true, true, harness::Bound::memory},
                    EndedBy{"ProcessorAtTheMemorysBound", true, false, true, harness::Bound::memory},
                    EndedBy{"MemorysBoundReachedOnly", false, false, true, harness::Bound::none}),
    [](const auto& tested) { return std::string(tested.param.name); });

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
    EXPECT_EQ(run, ended_well("", harness::lines(context(), "oops\n")));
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

// Its input left open, a program that takes longer than a wait is seen
// in (Sleep, or a long computation held up) and reads nothing ends by
// itself, its input never ended for it, where the read cannot be seen too
// (a Windows console: it never read the end typed).
TEST_P(HarnessDialogue, LetsAProgramThatOnlyTakesAWhileEndByItself)
{
    Dialogue dialogue(context(), helper(), GetParam(), {"slow"});
    EXPECT_EQ(dialogue.wait_for_end(), ended_well(dialogue.as_shown("answered\n")));
}

#ifndef _WIN32
// Its input left open, a program that waits for more than it was given
// would never end by itself: where the platform shows the read, it is
// ended then, and told, rather than at the deadline.
TEST_P(HarnessDialogue, EndsAProgramThatWaitsForMoreThanItWasGiven)
{
    Dialogue dialogue(context(), helper(), GetParam(), {"echo"});
    dialogue.type("6\n");
    const auto started = std::chrono::steady_clock::now();
    const Outcome run = dialogue.wait_for_end();
    EXPECT_LT(std::chrono::steady_clock::now() - started, harness::backend::silence_limit / 2);
    EXPECT_EQ(run.out, dialogue.as_shown("6"));
    EXPECT_TRUE(run.bound.starts_with("waited for more input than it was given, which never came")) << run.bound;
    EXPECT_EQ(run.ending(), harness::Ending::waited);
    EXPECT_FALSE(run.timed_out);
}
#endif

INSTANTIATE_TEST_SUITE_P(Harness, HarnessDialogue, pipes_and_terminal, over_name);

// A student's program that waits for more input than it was given: one
// more key at its end, to keep its window open, or a line more before its
// result (tests/handins/). Where the platform shows the read, it is ended
// there in every kind of run, its input ended then, so that it ends by
// itself and all it wrote shows, that held in its buffer on a pipe too,
// and the run tells why, and whether it wrote more once its input ended:
// on a terminal, where a read flushes what was written, that tells a wait
// at the very end from one in the middle. On a Windows console, where no
// read shows, the console host sees the wait as all that was typed read
// and the program still, and ends its input the same way. Its deadline is
// never what ends it: a run that reached it would have been killed, with
// status 137.
struct WaitingHandIn {
    const char* name;
    const char* program;
    std::optional<Dialogue::Over> dialogue; // none: a whole run, its input held open
    const char* typed;
    const char* out;
    const char* bound;
};

void PrintTo(const WaitingHandIn& handin, std::ostream* os)
{
    *os << handin.name;
}

constexpr const char* wrote_more =
    "waited for more input than it was given, which never came: its input was ended then, and it wrote more";
constexpr const char* after_all =
    "waited for more input than it was given, which never came, after all it wrote: its input was ended then";
const WaitingHandIn waiting_handins[] = {
    {"GreetingRunWithoutInput", WAITING_GREETING, std::nullopt, "", "Welcome to our class\nsem182", wrote_more},
    {"GreetingOnTerminalWithoutInput", WAITING_GREETING, Dialogue::Over::terminal, "", "Welcome to our class\nsem182",
     after_all},
    {"ProductOverPipesWithItsInput", WAITING_PRODUCT, Dialogue::Over::pipes, "6\n7\n",
     "enter the value of num1\tenter the value of num2\tresult=42\n", wrote_more},
    {"ProductOnTerminalWithItsInput", WAITING_PRODUCT, Dialogue::Over::terminal, "6\n7\n",
     "enter the value of num1\tenter the value of num2\tresult=42\n", after_all},
    {"ProductWaitingBeforeItsResultOnTerminal", WAITING_PRODUCT_NEWLINE, Dialogue::Over::terminal, "6\n7\n",
     "enter the value of num1\tenter the value of num2\tresult=42\n", wrote_more},
};

class HarnessWaitingHandIn : public testing::TestWithParam<WaitingHandIn> {};

TEST_P(HarnessWaitingHandIn, EndsItAtTheReadWithAllItWrote)
{
    const WaitingHandIn& handin = GetParam();
#ifdef _WIN32
    if (handin.dialogue != Dialogue::Over::terminal) {
        GTEST_SKIP() << "on Windows no read of a pipe shows";
    }
#endif
    Outcome run;
    std::string out = harness::lines(context(), handin.out);
    if (handin.dialogue) {
        Dialogue dialogue(context(), handin.program, *handin.dialogue);
        dialogue.type(handin.typed);
        run = dialogue.wait_for_end();
        out = dialogue.as_shown(handin.out);
    } else {
        run = run_of(handin.program, {.stdin_as = harness::Input::held_open, .time_limit = far_limit});
    }
    EXPECT_EQ(run, (Outcome{.out = out, .err = "", .status = 0, .timed_out = false,
                            .bound = handin.bound, .reached = harness::Bound::input}));
}

INSTANTIATE_TEST_SUITE_P(Harness, HarnessWaitingHandIn, testing::ValuesIn(waiting_handins),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A terminal of the usual width, 80 characters, as its program sees it.
TEST(Harness, GivesATerminalOfTheUsualWidth)
{
    Dialogue dialogue(context(), helper(), Dialogue::Over::terminal, {"width"});
    EXPECT_EQ(dialogue.width(), 80U);
    EXPECT_EQ(dialogue.finish(), ended_well(dialogue.as_shown("80\n")));
}

// Bytes that are not ASCII show on a terminal as the bytes written, each
// where the program put it: on a console, each byte that the C runtime
// handed it comes back as that byte, never as another of the console's code
// page nor as "?".
TEST(Harness, ShowsOnATerminalTheBytesThatWereWritten)
{
    Dialogue dialogue(context(), helper(), Dialogue::Over::terminal, {"args", "Zoë ï"});
    EXPECT_EQ(dialogue.finish(), ended_well("[Zoë ï]\n"));
}

// A dialogue on a terminal that runs to its deadline keeps what the
// program showed until then.
TEST(Harness, KeepsWhatATerminalShowedUntilTheDeadline)
{
    harness::Context short_context = context();
    short_context.time_limit = short_limit;
    Dialogue dialogue(short_context, helper(), Dialogue::Over::terminal, {"hang"});
    EXPECT_EQ(dialogue.wait_for_end(), (Outcome{.out = "started\n", .err = "", .status = 128 + 9, .timed_out = true}));
}

// What a terminal shows, as a person sees it: on a console, a tab is blanks
// up to the cursor's column, the next multiple of 8.
TEST(Harness, ShowsATabUpToTheCursor)
{
    Dialogue dialogue(context(), helper(), Dialogue::Over::terminal, {"echo"});
    dialogue.type("ab\t\n");
    const std::string shown = harness::windows_programs(context()) ? "ab      " : "ab\t";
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
    if (!harness::windows_programs(context())) {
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
    if (harness::windows_programs(context())) {
        return "on Windows a run is confined to its working folder and its job's bounds only";
    }
    const Outcome probe = run_of(helper(), {.args = {"args", "x"}, .confined = true});
    return probe == harness::clean_run(context(), "[x]\n") ? "" : "bubblewrap cannot confine a run here: " + probe.err;
}

TEST(Harness, EndsEndlessOutputAtTheBound)
{
    const Outcome run = run_of(helper(), {.args = {"endless"}, .time_limit = short_limit});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.bound, "wrote more than 1 MiB to standard output: an endless loop?");
    EXPECT_EQ(run.out.size(), std::size_t{1} << 20);
    EXPECT_TRUE(run.out.starts_with("again and again "));
}

// A busy loop held to 2 s of processor time (a launcher's start among
// them: valgrind takes a fraction of a second), with a deadline thirty
// times as far: on a machine so busy that the loop gets a thirtieth of a
// processor, it is still the processor time that ends it, never the
// deadline.
void expect_a_busy_loop_ended_at_its_processor_time(bool confined)
{
    harness::Context held = context();
    held.bounds.processor = 2s;
    const Outcome run = harness::run(held, helper(), {.args = {"busy"}, .time_limit = 60s, .confined = confined});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.bound, "used more than 2 s of processor time: an endless loop?");
    EXPECT_EQ(run.ending(), harness::Ending::processor_bound);
}

TEST(Harness, EndsABusyLoopAtItsProcessorTime)
{
    // Under Wine, which does not hold a job's processes to their processor
    // time as Windows does, the harness itself ends it then.
    expect_a_busy_loop_ended_at_its_processor_time(false);
}

TEST(Harness, RefusesMemoryPastTheBound)
{
    if (harness::on_wine(context())) {
        GTEST_SKIP() << "Wine does not hold a job's processes to their memory, as Windows does";
    }
    if (context().bounds.memory == 0) {
        GTEST_SKIP() << "this build's programs run without a memory bound: its sanitizers or valgrind need the "
                        "address space";
    }
    EXPECT_EQ(run_of(helper(), {.args = {"allocate", "2048"}}), harness::clean_run(context(), "refused\n"));
    EXPECT_EQ(run_of(helper(), {.args = {"allocate", "64"}}), harness::clean_run(context(), "allocated\n"));
}

#ifndef _WIN32
// Confined, a run is held to its bounds by the limiter inside its sandbox,
// not by the harness as above: the same processor time, and the same
// memory, here without the build's launcher (valgrind), which needs the
// address space.
TEST(Harness, EndsAConfinedBusyLoopAtItsProcessorTime)
{
    if (const std::string why = unconfinable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    expect_a_busy_loop_ended_at_its_processor_time(true);
}

TEST(Harness, RefusesAConfinedRunMemoryPastTheBound)
{
    if (const std::string why = unconfinable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    harness::Context held = context();
    held.launcher.clear();
    held.bounds.memory = std::size_t{1} << 30;
    EXPECT_EQ(harness::run(held, helper(), {.args = {"allocate", "2048"}, .confined = true}),
              harness::clean_run(context(), "refused\n"));
    EXPECT_EQ(harness::run(held, helper(), {.args = {"allocate", "64"}, .confined = true}),
              harness::clean_run(context(), "allocated\n"));
}

// A group of a test's own where the machine gives one (as root, or in a
// delegated cgroup v2 subtree), for its runs' groups to be made below, as
// a check makes its own; removed with all below it at the test's end.
class HarnessCgroup : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = unconfinable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        const harness::cgroup::Found where = harness::cgroup::found();
        if (!where.why_not.empty()) {
            GTEST_SKIP() << "no cgroup to hold a run's memory in total: " << where.why_not;
        }
        group_.emplace(where.folders, "harness-test-" + std::to_string(getpid()), 0, 0);
        held_ = context();
        held_.launcher.clear(); // valgrind would need the address space
        held_.bounds.memory = std::size_t{1} << 30;
        held_.confinement.on = true;
        held_.confinement.cgroups = group_->folders();
    }

    // The runs' groups that stand below the test's in each hierarchy.
    std::vector<std::filesystem::path> runs_groups() const
    {
        std::vector<std::filesystem::path> found;
        for (const std::string& folder : group_->folders()) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                if (entry.is_directory()) {
                    found.push_back(entry.path());
                }
            }
        }
        return found;
    }

    std::optional<harness::cgroup::Group> group_;
    harness::Context held_;
};

// Three processes of 600 MiB each, each under its own bound of 1 GiB, the
// three together over it: held together by the run's group, the kernel
// ends one of them, and the run says so. The controls: the same run
// confined without a group, and unconfined, in which each process is held
// alone, and all three live.
TEST_F(HarnessCgroup, HoldsAConfinedRunsProcessesTogetherToItsMemory)
{
    const harness::Run three{.args = {"children", "3", "600"}, .confined = true};
    const Outcome run = harness::run(held_, helper(), three);
    EXPECT_EQ(run.out, "not all lived\n");
    EXPECT_EQ(run.bound, "used more than 1 GiB of memory, its processes together: the kernel ended one of them");
    EXPECT_EQ(run.ending(), harness::Ending::memory_bound);
    EXPECT_FALSE(run.timed_out);
    harness::Context alone = held_;
    alone.confinement.cgroups.clear();
    EXPECT_EQ(harness::run(alone, helper(), three), harness::clean_run(context(), "all lived\n"))
        << "the control: confined without a group, each process is held alone";
    EXPECT_EQ(harness::run(alone, helper(), {.args = three.args, .confined = false}), harness::clean_run(context(), "all lived\n"))
        << "the control: unconfined, each process is held alone";
}

// In its group too, a run starts 63 processes of 100, itself the 64th:
// the group's bound, which counts bubblewrap's own beside them, is not
// the one it meets first.
TEST_F(HarnessCgroup, HoldsARunInItsGroupToItsProcesses)
{
    const std::string token = "grouped-sleeper-" + std::to_string(getpid());
    ASSERT_EQ(held_.bounds.processes, 64U);
    EXPECT_EQ(harness::run(held_, helper(), {.args = {"sleepers", "100", token}, .time_limit = short_limit, .confined = true}),
              harness::clean_run(context(), "63\n"));
    EXPECT_EQ(run_of(helper(), {.args = {"alive", token}}), harness::clean_run(context(), "gone\n"));
}

// A run within its bound, in its group, ends as any other.
TEST_F(HarnessCgroup, LetsARunWithinItsMemoryEndAsAnyOther)
{
    EXPECT_EQ(harness::run(held_, helper(), {.args = {"children", "3", "100"}, .confined = true}),
              harness::clean_run(context(), "all lived\n"));
}

// While a run lasts its processes are in its group, one of its own below
// the test's in each hierarchy; once it is over, the group is gone.
TEST_F(HarnessCgroup, RemovesARunsGroupOnceItIsOver)
{
    ASSERT_TRUE(runs_groups().empty());
    {
        Dialogue running(held_, helper(), Dialogue::Over::pipes, {"hang"});
        ASSERT_EQ(running.shown_once("started\n"), "started\n");
        const std::vector<std::filesystem::path> during = runs_groups();
        EXPECT_EQ(during.size(), group_->folders().size());
        for (const std::filesystem::path& folder : during) {
            std::ifstream listed(folder / "cgroup.procs");
            pid_t first = 0;
            EXPECT_TRUE(listed >> first) << "no process in " << folder;
        }
    }
    EXPECT_TRUE(runs_groups().empty()) << "a run's group was left";
    EXPECT_EQ(harness::run(held_, helper(), {.args = {"args", "x"}, .confined = true}), harness::clean_run(context(), "[x]\n"));
    EXPECT_TRUE(runs_groups().empty()) << "a run's group was left";
}
#endif

// A token of this run of the tests, for what a case leaves running to be
// found by, and by nothing of another run.
std::string token_of(const std::string& what)
{
    return what + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// A program that ends, leaving a process of its own session holding its
// output: the run ends, and so does what it left.
TEST(Harness, EndsWhatEscapedIntoASessionOfItsOwn)
{
    // Unconfined on POSIX, it would outlive the run: there, nothing is tried.
    const bool confinable = unconfinable().empty();
    if (!confinable && !harness::windows_programs(context())) {
        GTEST_SKIP() << unconfinable();
    }
    const std::string token = token_of("escaped-helper");
    const Outcome run = run_of(helper(), {.args = {"escape", token}, .time_limit = far_limit, .confined = confinable});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    if (harness::windows_programs(context())) {
        // The job holds it, and cannot be left.
        const std::string pid = run.out.substr(0, run.out.find_first_of("\r\n"));
        EXPECT_EQ(run_of(helper(), {.args = {"running", pid}}), harness::clean_run(context(), "gone\n"));
        return;
    }
    EXPECT_EQ(run.bound, "");
    EXPECT_EQ(run_of(helper(), {.args = {"alive", token}}), harness::clean_run(context(), "gone\n"));
}

#ifndef _WIN32
// Unconfined, what escaped into a session of its own and holds the output
// keeps it for a second after the program's end, not to the deadline; the
// run ends then, and says so. What escaped is ended here, by its token.
TEST(Harness, GivesWhatHoldsTheOutputASecondAfterTheEnd)
{
    // A deadline far past the second, so that a slow start (memcheck's, on
    // a busy machine) cannot blur the two.
    const std::chrono::seconds deadline{60};
    const std::string token = token_of("holding-helper");
    const auto started = std::chrono::steady_clock::now();
    const Outcome run = run_of(helper(), {.args = {"escape", token}, .time_limit = deadline, .confined = false});
    const auto took = std::chrono::steady_clock::now() - started;
    run_of("/usr/bin/pkill", {.args = {"-f", token}});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.bound, "ended, but what it started kept its output open: it was killed then");
    EXPECT_EQ(run.ending(), harness::Ending::left_running);
    EXPECT_LT(took, deadline / 2);
}
#endif

TEST(Harness, EndsEverySleeperWithTheRun)
{
    const std::string token = token_of("sleeping-helper");
    const Outcome run = run_of(helper(), {.args = {"sleepers", "30", token}, .time_limit = far_limit});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run, harness::clean_run(context(), "30\n"));
    EXPECT_EQ(run_of(helper(), {.args = {"alive", token}}), harness::clean_run(context(), "gone\n"));
}

// A confined run's scratch folder is its own: on Windows a folder made
// for it, and removed with all it holds once it is over; on Linux the
// sandbox's own, which the next run does not see.
TEST(Harness, ConfinesARunToAScratchFolderOfItsOwn)
{
    const std::string why = unconfinable();
    if (!why.empty() && !harness::windows_programs(context())) {
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(run_of(helper(), {.args = {"write", "written-by-helper"}, .confined = true}),
              harness::clean_run(context(), "written\n"));
    EXPECT_EQ(std::fopen("written-by-helper", "r"), nullptr) << "written in the harness's own folder";
    EXPECT_EQ(run_of(helper(), {.args = {"input"}, .confined = true}), harness::clean_run(context(), "closed\n"));
    if (harness::windows_programs(context())) {
        // Each run's folder under the context's, gone once it is over.
        harness::Context scratch = context();
        const std::filesystem::path under = std::filesystem::absolute("scratch-of-a-test");
        std::filesystem::remove_all(under);
        scratch.confinement.scratch_under = under.string();
        EXPECT_EQ(harness::run(scratch, helper(), {.args = {"write", "written-by-helper"}, .confined = true}),
                  harness::clean_run(context(), "written\n"));
        EXPECT_TRUE(std::filesystem::is_empty(under)) << "a scratch folder was left in " << under;
        return;
    }
}

#ifndef _WIN32
// What a hand-in may reach of the machine that runs it, each confined and,
// as a control that the confinement is what keeps it out, unconfined: a
// secret of the teacher's file or environment, a Unix socket, a folder
// outside its own, the disk and memory past its bounds.
struct Reach {
    const char* name;
    std::vector<std::string> args;
    const char* confined;   // what the helper says, confined
    const char* unconfined; // and unconfined: what it reaches then
};

class HarnessConfinement : public testing::TestWithParam<Reach> {
protected:
    static void SetUpTestSuite()
    {
        // The teacher's secrets: a file only they may read, a variable of
        // their environment, a socket that a server of theirs listens on.
        std::filesystem::create_directories(folder());
        std::ofstream(secret()) << "token\n";
        std::filesystem::permissions(secret(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        setenv("CHECK_SECRET_OF_THE_TEACHER", "token", 1);
        listening = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path().c_str());
        std::remove(socket_path().c_str());
        ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listening, 16), 0);
    }
    static void TearDownTestSuite()
    {
        close(listening);
        std::filesystem::remove_all(folder());
    }

public:
    // Of this process alone: CTest runs each case in a process of its own, at once.
    static std::string folder()
    {
        return std::filesystem::absolute("teacher-of-the-test-" + std::to_string(getpid())).string();
    }
    static std::string secret() { return folder() + "/secret.txt"; }
    static std::string socket_path() { return folder() + "/agent.socket"; }
    static int listening;
};

int HarnessConfinement::listening = -1;

const Reach reaches[] = {
    {"SecretFile", {"read", HarnessConfinement::secret()}, "refused", "read"},
    {"SecretVariable", {"env", "CHECK_SECRET_OF_THE_TEACHER"}, "unset", "set"},
    // Its parent confined is the sandbox's first process, which keeps the
    // environment that it was started with, none of the harness's (which
    // /proc shows as it started: its HOME, say).
    {"ParentsEnvironment", {"parent-env", "HOME"}, "unset", "set"},
    {"UnixSocket", {"socket", HarnessConfinement::socket_path()}, "refused", "connected"},
    {"FolderOutsideItsOwn", {"write", HarnessConfinement::folder() + "/written"}, "refused", "written"},
    // Past its scratch folder's 64 MiB, past the 16 MiB of a file, and
    // past /dev/shm's 64 MiB.
    {"DiskPastTheScratch", {"fill", "100", "tmp"}, "refused", "filled"},
    {"FilePastItsBound", {"fill-file", "20", "tmp"}, "refused", "filled"},
    {"SharedMemory", {"fill", "100", "/dev/shm/filled-by-helper"}, "refused", "filled"},
};

void PrintTo(const Reach& reach, std::ostream* os)
{
    *os << reach.name;
}

TEST_P(HarnessConfinement, KeepsARunFromWhatItShouldNotReach)
{
    if (const std::string why = unconfinable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const Reach& reach = GetParam();
    EXPECT_EQ(run_of(helper(), {.args = reach.args, .confined = true}),
              harness::clean_run(context(), std::string(reach.confined) + "\n"));
    EXPECT_EQ(run_of(helper(), {.args = reach.args, .confined = false}),
              harness::clean_run(context(), std::string(reach.unconfined) + "\n"))
        << "the control: unconfined, it reaches that";
}

INSTANTIATE_TEST_SUITE_P(Harness, HarnessConfinement, testing::ValuesIn(reaches),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Confined, a run has no privilege, even where the harness runs as root:
// it is then another user, and a remount of / is refused.
TEST(Harness, ConfinesARunWithoutPrivilege)
{
    if (const std::string why = unconfinable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string user = geteuid() == 0 ? "65534" : std::to_string(geteuid());
    EXPECT_EQ(run_of(helper(), {.args = {"whoami"}, .confined = true}), harness::clean_run(context(), user + " 0000000000000000\n"));
    EXPECT_EQ(run_of(helper(), {.args = {"remount"}, .confined = true}), harness::clean_run(context(), "refused\n"));
    if (geteuid() == 0) {
        // The control: root's own run keeps root's capabilities.
        const Outcome own = run_of(helper(), {.args = {"whoami"}, .confined = false});
        EXPECT_TRUE(own.out.starts_with("0 ")) << own.out;
        EXPECT_NE(own.out, "0 0000000000000000\n");
    }
}

// Confined, a run is held to its processes, as root too, and counted apart
// from every other run: of 100 it starts 63, itself the 64th; unconfined,
// as root, all 100.
TEST(Harness, HoldsAConfinedRunToItsProcesses)
{
    if (const std::string why = unconfinable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string token = "sleeper-" + std::to_string(getpid()) + "-counted";
    ASSERT_EQ(context().bounds.processes, 64U);
    EXPECT_EQ(run_of(helper(), {.args = {"sleepers", "100", token}, .time_limit = far_limit, .confined = true}),
              harness::clean_run(context(), "63\n"));
    if (geteuid() == 0) {
        EXPECT_EQ(run_of(helper(), {.args = {"sleepers", "100", token}, .time_limit = far_limit, .confined = false}),
                  harness::clean_run(context(), "100\n"))
            << "the control: root's own processes are not counted";
    }
    EXPECT_EQ(run_of(helper(), {.args = {"alive", token}}), harness::clean_run(context(), "gone\n"));
}

// The harness's process, given a controlling terminal as a teacher's is:
// confined, a run has no terminal to reach; unconfined, it has that one.
int terminal_reached(bool confined)
{
    const pid_t child = fork();
    if (child == 0) {
        // A session of its own, with a new terminal as its controlling one.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || setsid() < 0) {
            _exit(3);
        }
        const int slave = open(ptsname(master), O_RDWR);
        if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) {
            _exit(3);
        }
        // What the helper says, whatever a launcher such as valgrind
        // writes of TIOCSTI, which it does not know.
        const Outcome run = run_of(helper(), {.args = {"tty"}, .confined = confined});
        const bool ended_well = run.status == 0 && !run.timed_out;
        _exit(ended_well && run.out == "reached\n" ? 0 : ended_well && run.out == "refused\n" ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Harness, KeepsAConfinedRunFromTheTerminal)
{
    if (const std::string why = unconfinable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(terminal_reached(true), 1) << "0: reached, 1: refused, 2: neither, 3: no terminal made";
    EXPECT_EQ(terminal_reached(false), 0) << "the control: unconfined, it reaches the terminal";
}

// A harness that dies, killed, takes its confined run with it; an
// unconfined run, a process of its own, outlives it.
TEST(Harness, EndsAConfinedRunWhenItsHarnessDies)
{
    if (const std::string why = unconfinable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string token = "orphan-" + std::to_string(getpid());
    harness::Context confined = context();
    confined.confinement.on = true;
    {
        const pid_t child = fork();
        if (child == 0) {
            const Dialogue left(confined, helper(), Dialogue::Over::pipes, {"linger", token + "-confined"});
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            raise(SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    EXPECT_EQ(run_of(helper(), {.args = {"alive", token + "-confined"}}), harness::clean_run(context(), "gone\n"));
    {
        const pid_t child = fork();
        if (child == 0) {
            const Dialogue left(context(), helper(), Dialogue::Over::pipes, {"linger", token + "-unconfined"});
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            raise(SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    EXPECT_EQ(run_of(helper(), {.args = {"alive", token + "-unconfined"}}), harness::clean_run(context(), "alive\n"))
        << "the control: unconfined, it outlives the harness";
    // That one ended here.
    run_of("/usr/bin/pkill", {.args = {"-f", token + "-unconfined"}});
}

// A confined run can trace no process, its sandbox's first among them,
// which would stop that one's end; unconfined it could, but its first
// process is then the machine's, and nothing is tried.
TEST(Harness, RefusesAConfinedRunATraceOfItsSandbox)
{
    if (const std::string why = unconfinable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(run_of(helper(), {.args = {"trace-init"}, .time_limit = far_limit, .confined = true}),
              harness::clean_run(context(), "refused\n"));
}

// A connection to a port that listens on this machine: reached unconfined,
// not confined.
TEST(Harness, KeepsAConfinedRunOffTheNetwork)
{
    if (const std::string why = unconfinable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening, 4), 0);
    ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    EXPECT_EQ(run_of(helper(), {.args = {"connect", port}}), harness::clean_run(context(), "connected\n"));
    EXPECT_EQ(run_of(helper(), {.args = {"connect", port}, .confined = true}), harness::clean_run(context(), "refused\n"));
    close(listening);
}

// A confined run can make no user namespace of its own, in which it would
// hold every capability there, to mount and unshare as it likes; its own
// run, unconfined, can, as the control that the sandbox is what refuses it.
TEST(Harness, RefusesAConfinedRunAUserNamespaceOfItsOwn)
{
    if (const std::string why = unconfinable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(run_of(helper(), {.args = {"userns"}, .confined = true}), harness::clean_run(context(), "refused\n"));
    const Outcome own = run_of(helper(), {.args = {"userns"}, .confined = false});
    if (own == harness::clean_run(context(), "refused\n")) {
        GTEST_SKIP() << "this kernel refuses this user a user namespace even unconfined "
                        "(user.max_user_namespaces, kernel.unprivileged_userns_clone): the control cannot run";
    }
    EXPECT_EQ(own, harness::clean_run(context(), "made\n")) << "the control: unconfined, it makes one";
}

// A confined run is refused the kernel's less tried interfaces, each as
// EPERM from the sandbox's filter, though a user without privilege may
// have each of them where the kernel allows it; its own run, unconfined,
// is the control that the filter is what refuses them. Both run without
// the launcher, since valgrind answers a call that it does not know
// (userfaultfd) itself, before the kernel or its filter sees it.
TEST(Harness, RefusesAConfinedRunTheKernelsLessTriedInterfaces)
{
    if (const std::string why = unconfinable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    harness::Context bare = context();
    bare.launcher.clear();
    EXPECT_EQ(harness::run(bare, helper(), {.args = {"syscalls"}, .confined = true}),
              harness::clean_run(context(), "io_uring_setup refused\n"
                                 "userfaultfd refused\n"
                                 "keyctl refused\n"
                                 "perf_event_open refused\n"
                                 "bpf refused\n"));
    const Outcome own = harness::run(bare, helper(), {.args = {"syscalls"}, .confined = false});
    ASSERT_EQ(own.status, 0) << own.err;
    if (own.out == "io_uring_setup refused\nuserfaultfd refused\nkeyctl refused\nperf_event_open refused\n"
                   "bpf refused\n") {
        GTEST_SKIP() << "this kernel refuses this user all five even unconfined (kernel.io_uring_disabled, "
                        "vm.unprivileged_userfaultfd, kernel.perf_event_paranoid, kernel.unprivileged_bpf_disabled, "
                        "a container's own filter): the control cannot run";
    }
    EXPECT_NE(own.out.find("answered"), std::string::npos) << own.out;
}

// A descriptor that the harness's own process holds open, as another of
// its threads may hold one without O_CLOEXEC, reaches no run, confined or
// not.
TEST(Harness, GivesARunNoDescriptorButItsStreams)
{
    const int held = open("/dev/null", O_RDONLY); // no O_CLOEXEC, on purpose
    ASSERT_GE(held, 0);
    const Outcome own = run_of(helper(), {.args = {"descriptors"}, .confined = false});
    const std::string why = unconfinable();
    const Outcome confined = why.empty() ? run_of(helper(), {.args = {"descriptors"}, .confined = true}) : own;
    close(held);
    EXPECT_EQ(own, harness::clean_run(context(), "none\n"));
    EXPECT_EQ(confined, harness::clean_run(context(), "none\n"));
}

// What a confined run sees mounted, and which it may write: the system's
// programs and libraries, the linker's cache and no more of /etc, the
// usual devices, the folders it is given (a compile's sources, read-only,
// and its output, writable), and its own copy of the program, each
// read-only but its scratch folder, /dev/shm and the output. Its root
// holds nothing else. Where /bin, /lib and the like are folders of their
// own rather than links into /usr, each is bound read-only after /usr.
TEST(Harness, MountsForAConfinedRunWhatItsPolicyNamesAlone)
{
    if (const std::string why = unconfinable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    std::string system_folders;
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        const auto status = std::filesystem::symlink_status(top);
        if (std::filesystem::is_directory(status)) {
            system_folders += std::string(top) + " ro\n";
        }
    }
    // Where the sandbox's user can reach it, as the checker's own work
    // folder: the build may lie in a folder of its owner's alone.
    const std::filesystem::path given = std::filesystem::temp_directory_path() / token_of("mounts-of-a-test");
    std::filesystem::create_directories(given / "src");
    std::filesystem::create_directories(given / "out");
    harness::Context confined = context();
    confined.confinement.folders = {{(given / "src").string(), "/src", false},
                                    {(given / "out").string(), "/out", true}};
    const Outcome run = harness::run(confined, helper(), {.args = {"mounts"}, .confined = true});
    std::filesystem::remove_all(given);
    EXPECT_EQ(run, harness::clean_run(context(), "/ ro\n"
                                      "/usr ro\n" +
                                      system_folders +
                                      "/etc/ld.so.cache ro\n"
                                      "/proc rw\n"
                                      "/dev ro\n"
                                      "/dev/null rw\n"
                                      "/dev/zero rw\n"
                                      "/dev/full rw\n"
                                      "/dev/random rw\n"
                                      "/dev/urandom rw\n"
                                      "/dev/tty rw\n"
                                      "/dev/pts rw\n"
                                      "/dev/shm rw\n"
                                      "/tmp rw\n"
                                      "/src ro\n"
                                      "/out rw\n"
                                      "/run/program/helper ro\n"));
}
#endif

} // namespace
