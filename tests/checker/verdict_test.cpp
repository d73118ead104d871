// A program's verdict from its cases' results: the groups that decide,
// what the program did at its first deciding failure, and the builds that
// give a verdict of their own.
#include "checker/verdict.hpp"

#include <gtest/gtest.h>

#include <set>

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
