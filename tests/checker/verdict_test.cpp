// A program's verdict from its cases' results: the groups that decide,
// what the program did at its first deciding failure, and the builds that
// give a verdict of their own.
#include "checker/verdict.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>

namespace {

using check::CaseResult;
using check::HandIn;
using check::Verdict;

HandIn built(const std::string& program = "product")
{
    HandIn handin;
    handin.program = program;
    handin.file = program + ".c";
    handin.language = HandIn::Language::c;
    handin.build = HandIn::Build::built;
    return handin;
}

CaseResult passed(const std::string& name, const std::string& group)
{
    return {.name = name, .group = group, .kind = CaseResult::Kind::passed, .ended = "", .message = ""};
}

CaseResult failed(const std::string& name, const std::string& group, const std::string& ended = "exited",
                  const std::string& message = "input:    \"6\\n7\\n\"\n"
                                               "standard output differs first at line 1, column 9: expected '2', got '1'\n")
{
    return {.name = name, .group = group, .kind = CaseResult::Kind::failed, .ended = ended, .message = message};
}

const std::vector<std::string> decide{"dialogue", "prompts"};

TEST(Verdict, PassesWhenEveryDecidingCasePassed)
{
    const check::ProgramResult result =
        check::judge(built(), {passed("A.one", "dialogue"), passed("A.two", "dialogue"), passed("B.one", "prompts"),
                               failed("C.one", "flush"), {.name = "D.one", .group = "errors", .kind = CaseResult::Kind::skipped, .ended = "", .message = ""}},
                     std::nullopt, decide);
    EXPECT_EQ(result.verdict, Verdict::passed);
    EXPECT_TRUE(result.failed_groups.empty());
    EXPECT_EQ(result.counts.at("dialogue").passed, 2);
    EXPECT_EQ(result.counts.at("flush").failed, 1);
    EXPECT_EQ(result.counts.at("errors").skipped, 1);
    EXPECT_EQ(result.detail, "");
    ASSERT_EQ(result.failures.size(), 1U); // the advice, kept
    EXPECT_EQ(result.failures[0].name, "C.one");
}

TEST(Verdict, FailsByTheGroupsThatFailed)
{
    // The prompts alone failing fail the program; the advice does not.
    const check::ProgramResult result = check::judge(
        built(), {passed("A.one", "dialogue"), failed("C.one", "flush"), failed("B.one", "prompts")}, std::nullopt, decide);
    EXPECT_EQ(result.verdict, Verdict::failed);
    EXPECT_EQ(result.failed_groups, std::vector<std::string>{"prompts"});
    EXPECT_EQ(result.detail, "B.one: standard output differs first at line 1, column 9: expected '2', got '1'");
    // The deciding failure first, then the advice.
    ASSERT_EQ(result.failures.size(), 2U);
    EXPECT_EQ(result.failures[0].name, "B.one");
    EXPECT_EQ(result.failures[1].name, "C.one");
}

TEST(Verdict, DecidesByTheGroupsRequired)
{
    const check::ProgramResult result =
        check::judge(built(), {passed("A.one", "dialogue"), failed("C.one", "flush")}, std::nullopt,
                     {"dialogue", "prompts", "flush"});
    EXPECT_EQ(result.verdict, Verdict::failed);
    EXPECT_EQ(result.failed_groups, std::vector<std::string>{"flush"});
}

TEST(Verdict, TellsADifferenceWithoutOneAsTheComparisonSaidIt)
{
    const check::ProgramResult result = check::judge(
        built(), {failed("A.one", "dialogue", "exited",
                         "input:    \"\"\nthe output is right, but the exit status is not 0: main returns something else\n")},
        std::nullopt, decide);
    EXPECT_EQ(result.detail, "A.one: the output is right, but the exit status is not 0: main returns something else");
}

struct Did {
    const char* name;
    const char* ended;
    const char* did;
};

const Did doings[] = {
    {"EndlessOutput", "output-bound", "endless output"},
    {"EndlessLoop", "processor-bound", "endless loop"},
    {"LeftProcesses", "left-running", "left processes behind"},
    {"Deadline", "deadline", "still running at the deadline"},
    {"WaitedForMoreInput", "waited-for-input", "waited for more input"},
    {"MemoryPastItsBound", "memory-bound", "ran out of memory"},
    {"Crash", "signalled 11", "crashed with signal 11"},
    {"Abort", "signalled 6", "crashed with signal 6"},
    {"EndOfItsOwn", "exited", ""},
};

class VerdictDoings : public testing::TestWithParam<Did> {};

TEST_P(VerdictDoings, SaysWhatTheProgramDidByHowItsRunEnded)
{
    const check::ProgramResult result =
        check::judge(built(), {passed("A.zero", "dialogue"), failed("A.one", "dialogue", GetParam().ended),
                               failed("A.two", "dialogue", "output-bound")},
                     std::nullopt, decide);
    EXPECT_EQ(result.what_it_did, GetParam().did);
    EXPECT_EQ(check::what_it_did(GetParam().ended), GetParam().did);
}

INSTANTIATE_TEST_SUITE_P(Verdict, VerdictDoings, testing::ValuesIn(doings),
                         [](const auto& tested) { return std::string(tested.param.name); });

// What first-year students' programs do most, in plain words, from the
// run's words: a failure's message as the comparison writes it.
struct Plain {
    const char* name;
    const char* program;
    const char* ended;
    const char* message;
    const char* did;
};

const Plain plains[] = {
    {"PauseUnknownToTheShell", "product", "exited",
     "input:    \"6\\n7\\n\"\n"
     "expected: out \"enter the value of num1\\tenter the value of num2\\tresult=42\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the value of num1\\tenter the value of num2\\tresult=42\\n\"\n"
     "          err \"sh: 1: pause: not found\\n\"\n"
     "          status 0\n"
     "standard error differs first at line 1, column 1: expected the end of it, got 's'\n"
     "the output is right, but the program wrote to standard error too\n",
     "keeps the window open: the checker's input has no key to press"},
    {"PauseInCapitals", "squared", "exited",
     "input:    \"5\\n\"\n"
     "expected: out \"enter the number\\tThe number it's square\\n  5          25\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the number\\tThe number it's square\\n  5          25\\n\"\n"
     "          err \"sh: 1: PAUSE: not found\\n\"\n"
     "          status 0\n"
     "standard error differs first at line 1, column 1: expected the end of it, got 's'\n"
     "the output is right, but the program wrote to standard error too\n",
     "keeps the window open: the checker's input has no key to press"},
    // Its output wrong besides, the pause is not what to fix first.
    {"PauseAfterAWrongOutput", "product", "exited",
     "input:    \"6\\n7\\n\"\n"
     "expected: out \"enter the value of num1\\tenter the value of num2\\tresult=42\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the value of num1\\tenter the value of num2\\tresult=13\\n\"\n"
     "          err \"sh: 1: pause: not found\\n\"\n"
     "          status 0\n"
     "standard output differs first at line 1, column 55: expected '4', got '1'\n"
     "standard error differs first at line 1, column 1: expected the end of it, got 's'\n",
     ""},
    {"PausePromptOfCmd", "product", "exited",
     "input:    \"6\\n7\\n\"\n"
     "expected: out \"enter the value of num1\\tenter the value of num2\\tresult=42\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the value of num1\\tenter the value of num2\\tresult=42\\nPress any key to continue . . . \"\n"
     "          err \"\"\n"
     "          status 0\n"
     "standard output differs first at line 2, column 1: expected the end of it, got 'P'\n",
     "keeps the window open: the checker's input has no key to press"},
    {"GetcharAtTheEnd", "product", "waited-for-input",
     "input:    \"6\\n7\\n\"\n"
     "expected: out \"enter the value of num1\\tenter the value of num2\\tresult=42\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the value of num1\\tenter the value of num2\\tresult=42\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "the program waited for more input than it was given, which never came, after all it wrote: its input was "
     "ended then\n",
     "keeps the window open: the checker's input has no key to press"},
    // scanf("%d\n"): it waits before its result, not at its end.
    {"WaitBeforeTheResult", "product", "waited-for-input",
     "input:    \"6\\n7\\n\"\n"
     "expected: out \"enter the value of num1\\tenter the value of num2\\tresult=42\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the value of num1\\tenter the value of num2\\tresult=42\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "the program waited for more input than it was given, which never came: its input was ended then, and it "
     "wrote more\n",
     "waited for more input"},
    {"ReturnsOne", "squared", "exited",
     "input:    \"5\\n\"\n"
     "expected: out \"enter the value of num\\tnum\\tsquared\\n5\\t25\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the value of num\\tnum\\tsquared\\n5\\t25\\n\"\n"
     "          err \"\"\n"
     "          status 1\n"
     "the output is right, but the exit status is not 0: main returns something else (in C, `void main`, or an "
     "`int main` without `return 0;`)\n",
     "main returns 1, which says it failed: return 0"},
    {"ReturnsWhatPrintfLeft", "squared", "exited",
     "input:    \"5\\n\"\n"
     "expected: out \"enter the value of num\\tnum\\tsquared\\n5\\t25\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the value of num\\tnum\\tsquared\\n5\\t25\\n\"\n"
     "          err \"\"\n"
     "          status 5\n"
     "the output is right, but the exit status is not 0: main returns something else (in C, `void main`, or an "
     "`int main` without `return 0;`)\n",
     ""},
    // 0.0109875 is 0.01098750000000000073... as a double: 1.8 * c, rounded,
    // plus 32 is 32.0197775000000000035..., printed 32.019778; c * 9, / 5
    // and + 32, each rounded, is 32.0197774999999999964..., printed
    // 32.019777.
    {"FahrenheitNinthsRoundedApart", "fahrenheit", "exited",
     "input:    \"0.0109875\\n\"\n"
     "expected: out \"enter the celsius degreeFahrenheit: 32.019778   Celsius: 0.010988\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the celsius degreeFahrenheit: 32.019777   Celsius: 0.010988\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "standard output differs first at line 1, column 45: expected '8', got '7'\n",
     "the exercise computes 1.8 \xC3\x97 c + 32 in two roundings; c * 9 / 5 + 32 rounds differently"},
    // 0.7825 is 0.78249999999999997335... as a double: 1.8 * c + 32 is
    // 33.408500000000003637..., printed 33.409; c * 9 / 5 + 32 is
    // 33.408499999999996532..., printed 33.408.
    {"FahrenheitShortNinthsRoundedApart", "fahrenheit-short", "exited",
     "input:    \"0.7825\\n\"\n"
     "expected: out \"enter the celsius degreeFahrenheit: 33.409   Celsius: 0.782\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the celsius degreeFahrenheit: 33.408   Celsius: 0.782\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "standard output differs first at line 1, column 42: expected '9', got '8'\n",
     "the exercise computes 1.8 \xC3\x97 c + 32 in two roundings; c * 9 / 5 + 32 rounds differently"},
    // A number that goes on (%.4f for %.3f) differs in more than its last digit.
    {"FahrenheitMoreDecimals", "fahrenheit-short", "exited",
     "input:    \"0.7825\\n\"\n"
     "expected: out \"enter the celsius degreeFahrenheit: 33.409   Celsius: 0.782\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the celsius degreeFahrenheit: 33.4085   Celsius: 0.7825\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "standard output differs first at line 1, column 42: expected '9', got '8'\n",
     ""},
    // A last digit off by more than one rounding is another computation.
    {"FahrenheitLastDigitFarOff", "fahrenheit-short", "exited",
     "input:    \"0.7825\\n\"\n"
     "expected: out \"enter the celsius degreeFahrenheit: 33.409   Celsius: 0.782\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the celsius degreeFahrenheit: 33.402   Celsius: 0.782\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "standard output differs first at line 1, column 42: expected '9', got '2'\n",
     ""},
    // The same difference in a program that computes no temperature.
    {"LastDigitElsewhere", "squared", "exited",
     "input:    \"5\\n\"\n"
     "expected: out \"enter the value of num\\tnum\\tsquared\\n5\\t25\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "got:      out \"enter the value of num\\tnum\\tsquared\\n5\\t24\\n\"\n"
     "          err \"\"\n"
     "          status 0\n"
     "standard output differs first at line 2, column 4: expected '5', got '4'\n",
     ""},
};

void PrintTo(const Plain& plain, std::ostream* out)
{
    *out << plain.name;
}

class VerdictInPlainWords : public testing::TestWithParam<Plain> {};

TEST_P(VerdictInPlainWords, SaysWhatTheProgramDidAsTheRunShowsIt)
{
    const Plain& plain = GetParam();
    const check::ProgramResult result = check::judge(
        built(plain.program), {passed("A.zero", "dialogue"), failed("A.one", "dialogue", plain.ended, plain.message)},
        std::nullopt, decide);
    EXPECT_EQ(result.verdict, Verdict::failed);
    EXPECT_EQ(result.what_it_did, plain.did);
}

INSTANTIATE_TEST_SUITE_P(Verdict, VerdictInPlainWords, testing::ValuesIn(plains),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Over a pipe what the program wrote before a wait at its end is still in
// its buffer when it waits: it comes only once its input has ended, as if
// written after the wait. On a terminal, whose read flushes it, the same
// case shows that all was written before the wait.
TEST(Verdict, FindsTheWaitAtTheEndOnTheTerminal)
{
    const char* over_pipes = "input:    \"6\\n7\\n\"\n"
                             "expected: out \"enter the value of num1\\tenter the value of num2\\tresult=42\\n\"\n"
                             "          err \"\"\n"
                             "          status 0\n"
                             "got:      out \"enter the value of num1\\tenter the value of num2\\tresult=42\\n\"\n"
                             "          err \"\"\n"
                             "          status 0\n"
                             "the program waited for more input than it was given, which never came: its input was "
                             "ended then, and it wrote more\n";
    const char* on_terminal =
        std::find_if(std::begin(plains), std::end(plains), [](const Plain& p) {
            return std::string_view(p.name) == "GetcharAtTheEnd";
        })->message;
    const check::ProgramResult result =
        check::judge(built(), {failed("A.pipes", "prompts", "waited-for-input", over_pipes),
                               failed("A.terminal", "prompts", "waited-for-input", on_terminal)},
                     std::nullopt, decide);
    EXPECT_EQ(result.what_it_did, "keeps the window open: the checker's input has no key to press");
    EXPECT_EQ(result.detail, "A.pipes: the program waited for more input than it was given, which never came: its "
                             "input was ended then, and it wrote more");
    const check::ProgramResult alone =
        check::judge(built(), {failed("A.pipes", "prompts", "waited-for-input", over_pipes)}, std::nullopt, decide);
    EXPECT_EQ(alone.what_it_did, "waited for more input");
}

TEST(Verdict, IsNotJudgedWhenItsTestProcessDied)
{
    const check::ProgramResult killed = check::judge(built(), {passed("A.one", "dialogue")},
                                                     check::Died{.timed_out = false, .status = 137, .said = "", .refused = false, .too_slow = false}, decide);
    EXPECT_EQ(killed.verdict, Verdict::not_judged);
    EXPECT_EQ(killed.detail, "its test process ended before it reported every case: it was killed by signal 9 (a "
                             "program that kills its parent, or that runs the machine out of memory?)");
    const check::ProgramResult hung = check::judge(built(), {}, check::Died{.timed_out = true, .status = 137, .said = "x", .refused = false, .too_slow = false},
                                                   decide);
    EXPECT_EQ(hung.detail,
              "its test process ended before it reported every case: it was still running after all its cases' time; "
              "it said: x");
    const check::ProgramResult status = check::judge(built(), {}, check::Died{.timed_out = false, .status = 2, .said = "", .refused = false, .too_slow = false},
                                                     decide);
    EXPECT_EQ(status.detail, "its test process ended before it reported every case, with status 2");
    const check::ProgramResult refused =
        check::judge(built(), {passed("A.one", "dialogue")},
                     check::Died{.timed_out = false, .status = std::nullopt, .said = "its report is not one result for each case: two of A.one", .refused = true, .too_slow = false},
                     decide);
    EXPECT_EQ(refused.verdict, Verdict::not_judged);
    EXPECT_EQ(refused.detail, "its test process ended, but its report does not count: its report is not one result "
                              "for each case: two of A.one");
    const check::ProgramResult slow = check::judge(
        built(), {passed("A.one", "dialogue")},
        check::Died{.timed_out = true, .status = 137, .said = "", .refused = false, .too_slow = true}, decide);
    EXPECT_EQ(slow.verdict, Verdict::not_judged);
    EXPECT_EQ(slow.detail, "too slow: its cases took more than their share of the time that checking one program may "
                           "take (--budget), and those not done by then were not judged (a program that sleeps, or "
                           "waits for a key at its end?)");
    // A case that decides failed before it was too slow: failed.
    const check::ProgramResult failed_first = check::judge(
        built(), {failed("A.one", "dialogue")},
        check::Died{.timed_out = true, .status = 137, .said = "", .refused = false, .too_slow = true}, decide);
    EXPECT_EQ(failed_first.verdict, Verdict::failed);
}

TEST(Verdict, TakesTheVerdictOfABuildThatRunsNothing)
{
    HandIn refused = built();
    refused.build = HandIn::Build::does_not_compile;
    refused.message = "product.c:8:27: error: expected ';' before 'return'";
    const check::ProgramResult compile = check::judge(refused, {passed("A.one", "dialogue")}, std::nullopt, decide);
    EXPECT_EQ(compile.verdict, Verdict::does_not_compile);
    EXPECT_EQ(compile.detail, refused.message);
    EXPECT_TRUE(compile.counts.empty());

    HandIn junk = built();
    junk.build = HandIn::Build::cannot_start;
    junk.message = "not a program this system can start: no 64-bit Windows program";
    EXPECT_EQ(check::judge(junk, {}, std::nullopt, decide).verdict, Verdict::cannot_start);

    HandIn missing;
    missing.program = "circle";
    EXPECT_EQ(check::judge(missing, {}, std::nullopt, decide).verdict, Verdict::not_handed_in);
}

TEST(Verdict, HasOneWordAndOneCellForEach)
{
    std::set<std::string_view> words;
    std::set<std::string_view> cells;
    for (const check::VerdictWords& each : check::verdict_words()) {
        EXPECT_TRUE(words.insert(each.word).second) << each.word;
        EXPECT_TRUE(cells.insert(each.cell).second) << each.cell;
        EXPECT_EQ(check::verdict_named(each.word), each.verdict);
        EXPECT_EQ(check::word_of(each.verdict), each.word);
        EXPECT_LE(each.cell.size(), 6U) << each.cell;
    }
    EXPECT_EQ(words.size(), 6U);
    EXPECT_EQ(check::word_of(Verdict::not_judged), "not judged");
    EXPECT_EQ(check::word_of(Verdict::does_not_compile), "does not compile");
    EXPECT_FALSE(check::verdict_named("passed "));
}

} // namespace
