// A test process's report, read back as the checker reads it: the cases it
// holds, and why it does not count unless it holds exactly one result for
// each case asked (or says its build holds none), then its end, from a
// process that ended well; what a
// case's message holds never read as a line of the report's own; and the
// shares of a test process that spread its cases, merged.
#include "checker/judge.hpp"

#include <gtest/gtest.h>

namespace {

using check::CaseResult;
using namespace std::string_literals;

// The cases the checker asked for, one in each group the reports below use. Most tests read their
// report against this list, so a report that counts must account for these three names, each by
// one case line or one absent line.
const std::vector<std::string> asked{"ProductDialogue.Multiplies", "ProductPrompts.ShowsEach", "ProductErrors.ReadFails"};

// Builds what the harness would hand back for a process that printed the given output. The
// defaults stand for a process that ended well, with status 0, no standard error and no time out,
// so a caller spells out only what departs from that.
harness::Outcome ran(std::string out, std::optional<int> status = 0, std::string err = "", bool timed_out = false)
{
    // Designated initialisers must follow the order in which harness::Outcome declares its
    // members, so a reordering there breaks this line at compile time.
    return {.out = std::move(out), .err = std::move(err), .status = status, .timed_out = timed_out};
}

// A result as one line, each of its fields told.
std::string described(const CaseResult& result)
{
    // Passed is what is left once failed and skipped are ruled out, so a further kind added to
    // CaseResult would be told as passed until it gets a branch here.
    const char* kind = result.kind == CaseResult::Kind::failed    ? "failed"
                       : result.kind == CaseResult::Kind::skipped ? "skipped"
                                                                  : "passed";
    // Brackets surround each field after the name so that an empty one still shows: a plain pass
    // reads "ProductDialogue.Multiplies [dialogue] passed () {}". A failed comparison then shows
    // at once which field differs.
    return result.name + " [" + result.group + "] " + kind + " (" + result.ended + ") {" + result.message + "}";
}

// Turning the whole list into strings lets one comparison check the number of results, their order
// and each field, and print both sides readably when they differ.
std::vector<std::string> described(const std::vector<CaseResult>& results)
{
    std::vector<std::string> lines;
    for (const CaseResult& result : results) {
        lines.push_back(described(result));
    }
    return lines;
}

// The same whole report, with a native test process's line ends and a
// Windows one's.
struct Complete {
    // Becomes the last part of the test's name, so within the table it has to be unique and made
    // of letters, digits or underscores, as GoogleTest demands.
    const char* name;
    std::string out;
};

// The rows hold the same text but for "\n" against "\r\n", because one expected value serves both.
// The doubled backslashes in the input line put a backslash and the letter n into the report, not
// a line break, so that line stays one message line.
const Complete complete_reports[] = {
    {"Native",
     "case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
     "case\tprompts\tfailed\texited\tProductPrompts.ShowsEach\n"
     "| input:    \"6\\n7\\n\"\n"
     "| standard output differs first at line 1, column 9: expected '2', got '1'\n"
     "case\terrors\tskipped\t-\tProductErrors.ReadFails\n"
     "| no terminal here\n"
     "end\n"},
    {"Windows",
     "case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\r\n"
     "case\tprompts\tfailed\texited\tProductPrompts.ShowsEach\r\n"
     "| input:    \"6\\n7\\n\"\r\n"
     "| standard output differs first at line 1, column 9: expected '2', got '1'\r\n"
     "case\terrors\tskipped\t-\tProductErrors.ReadFails\r\n"
     "| no terminal here\r\n"
     "end\r\n"},
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter. Without
// it the struct would be printed as raw bytes.
void PrintTo(const Complete& report, std::ostream* out)
{
    *out << report.name;
}

class ReadReportComplete : public testing::TestWithParam<Complete> {};

TEST_P(ReadReportComplete, HoldsEachCaseWithItsMessage)
{
    const check::Report report = check::read_report(ran(GetParam().out), asked);
    EXPECT_FALSE(report.died.has_value());
    // Shows what reading changes. The "-" in the fourth field becomes an empty end, the mark "| "
    // goes from the front of each message line while the spaces after "input:" stay, and message
    // lines end in "\n" even where the report had "\r\n".
    EXPECT_EQ(described(report.results),
              (std::vector<std::string>{
                  "ProductDialogue.Multiplies [dialogue] passed () {}",
                  "ProductPrompts.ShowsEach [prompts] failed (exited) {input:    \"6\\n7\\n\"\n"
                  "standard output differs first at line 1, column 9: expected '2', got '1'\n}",
                  "ProductErrors.ReadFails [errors] skipped () {no terminal here\n}",
              }));
}

// The function given last names each test after its row, so a failure is listed as ending in
// /Native or /Windows and not in an index.
INSTANTIATE_TEST_SUITE_P(ReadReport, ReadReportComplete, testing::ValuesIn(complete_reports),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ReadReport, AccountsForACaseThatItsBuildDoesNotHold)
{
    // Three cases are asked and only two have results; the absent line makes up the third, so the
    // count still comes out right. It stands first although its case was asked last, which shows
    // that a report need not follow the order of asking.
    const check::Report report = check::read_report(ran("absent\tProductErrors.ReadFails\r\n"
                                                        "case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\r\n"
                                                        "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\r\n"
                                                        "end\r\n"),
                                                    asked);
    EXPECT_FALSE(report.died.has_value());
    // The absent case leaves no result behind, not even a skipped one.
    EXPECT_EQ(described(report.results), (std::vector<std::string>{"ProductDialogue.Multiplies [dialogue] passed () {}",
                                                                   "ProductPrompts.ShowsEach [prompts] passed () {}"}));
}

// A report that does not count: how its process ended, or why it does not
// hold one result for each case asked; and what of it is kept.
struct Refused {
    // Names the test of this row, under the same rules as the name in Complete.
    const char* name;
    // What is handed to read_report; the members after it are what must come back.
    harness::Outcome run;
    bool timed_out;
    // Holds the process's own status where it ended badly or its report never reached an end, even
    // if that status is 0, as in NoEnd. It is empty where the process ended well and wrote its
    // end, but what the report holds is refused.
    std::optional<int> status;
    // For a run that ended badly this is the first line of its standard error, without its line
    // end, or empty if it wrote none. For a refused report it is the reason, naming the case or
    // quoting the line at fault.
    const char* said;
    // In the order of the report. Results read before or after the fault are still kept, so one
    // bad line does not cost the other cases theirs.
    std::vector<std::string> kept; // the results' names
};

const Refused refused_reports[] = {
    {"NoEnd",
     ran("case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\n"),
     false, 0, "",
     {"ProductDialogue.Multiplies", "ProductPrompts.ShowsEach", "ProductErrors.ReadFails"}},
    {"KilledHalfway",
     ran("case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "case\tprompts\tfailed\tsignalled 11\tProductPrompts.Sho",
         137),
     false, 137, "",
     {"ProductDialogue.Multiplies"}},
    {"EndedThenNonZeroStatus",
     ran("case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\n"
         "end\n",
         1, "check-hand-ins: a test process could not run: no such case\nsecond line\n"),
     false, 1, "check-hand-ins: a test process could not run: no such case",
     {"ProductDialogue.Multiplies", "ProductPrompts.ShowsEach", "ProductErrors.ReadFails"}},
    {"TimedOutAfterItsEnd",
     ran("case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\r\n"
         "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\r\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\r\n"
         "end\r\n",
         137, "wine: still waiting\r\nfor its children\r\n", true),
     true, 137, "wine: still waiting",
     {"ProductDialogue.Multiplies", "ProductPrompts.ShowsEach", "ProductErrors.ReadFails"}},
    {"NoResultAtAll", ran("end\n"), false, std::nullopt, "its report holds no result", {}},
    {"NothingAtAll", ran(""), false, 0, "", {}},
    {"MissingCase",
     ran("case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\n"
         "end\n"),
     false, std::nullopt, "its report is not one result for each case: none of ProductPrompts.ShowsEach",
     {"ProductDialogue.Multiplies", "ProductErrors.ReadFails"}},
    {"DuplicateCase",
     ran("case\tdialogue\tfailed\texited\tProductDialogue.Multiplies\n"
         "| expected 42\n"
         "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\n"
         "case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "| not kept\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\n"
         "end\n"),
     false, std::nullopt, "its report is not one result for each case: two of ProductDialogue.Multiplies",
     {"ProductDialogue.Multiplies", "ProductPrompts.ShowsEach", "ProductErrors.ReadFails"}},
    {"CaseNotAsked",
     ran("case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\n"
         "case\tdialogue\tpassed\t-\tSquaredDialogue.Squares\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\n"
         "end\n"),
     false, std::nullopt, "its report is not one result for each case: one of SquaredDialogue.Squares, not asked",
     {"ProductDialogue.Multiplies", "ProductPrompts.ShowsEach", "ProductErrors.ReadFails"}},
    {"AbsentAndReported",
     ran("absent\tProductDialogue.Multiplies\n"
         "case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\n"
         "end\n"),
     false, std::nullopt, "its report is not one result for each case: two of ProductDialogue.Multiplies",
     {"ProductPrompts.ShowsEach", "ProductErrors.ReadFails"}},
    {"AbsentNotAsked",
     ran("case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\n"
         "absent\tSquaredDialogue.Squares\n"
         "end\n"),
     false, std::nullopt, "its report is not one result for each case: one of SquaredDialogue.Squares, not asked",
     {"ProductDialogue.Multiplies", "ProductPrompts.ShowsEach", "ProductErrors.ReadFails"}},
    {"MessageBeforeAnyCase",
     ran("| a message of no case\n"
         "case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\n"
         "end\n"),
     false, std::nullopt, "its report holds a message before any case",
     {"ProductDialogue.Multiplies", "ProductPrompts.ShowsEach", "ProductErrors.ReadFails"}},
    {"CaseLineShort",
     ran("case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "case\tprompts\tpassed\tProductPrompts.ShowsEach\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\n"
         "end\n"),
     false, std::nullopt, "its report holds a line that is none of a report's: case\tprompts\tpassed\tProductPrompts.ShowsEach",
     {"ProductDialogue.Multiplies", "ProductErrors.ReadFails"}},
    {"CaseLineOfNoKind",
     ran("case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "case\tprompts\tfine\t-\tProductPrompts.ShowsEach\n"
         "| a message of it, kept by none\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\n"
         "end\n"),
     false, std::nullopt, "its report holds a line that is none of a report's: case\tprompts\tfine\t-\tProductPrompts.ShowsEach",
     {"ProductDialogue.Multiplies", "ProductErrors.ReadFails"}},
    {"StrayLine",
     ran("case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\n"
         "all passed\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\n"
         "end\n"),
     false, std::nullopt, "its report holds a line that is none of a report's: all passed",
     {"ProductDialogue.Multiplies", "ProductPrompts.ShowsEach", "ProductErrors.ReadFails"}},
    {"MoreAfterItsEnd",
     ran("case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
         "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\n"
         "case\terrors\tpassed\t-\tProductErrors.ReadFails\n"
         "end\n"
         "end\n"),
     false, std::nullopt, "its report goes on after its end",
     {"ProductDialogue.Multiplies", "ProductPrompts.ShowsEach", "ProductErrors.ReadFails"}},
};

void PrintTo(const Refused& report, std::ostream* out)
{
    *out << report.name;
}

class ReadReportRefused : public testing::TestWithParam<Refused> {};

TEST_P(ReadReportRefused, IsOneOfAProcessThatDied)
{
    const check::Report report = check::read_report(GetParam().run, asked);
    // Stops the test here if nothing is held, since the next three checks read through the
    // optional.
    ASSERT_TRUE(report.died.has_value());
    EXPECT_EQ(report.died->timed_out, GetParam().timed_out);
    // Both sides are optionals, so a row without a status passes only if the report has none
    // either; a status of 0 would not do.
    EXPECT_EQ(report.died->status, GetParam().status);
    EXPECT_EQ(report.died->said, GetParam().said);
    // Only names are compared here, in order and with repeats, so a duplicate that slipped through
    // would show as an extra entry. KeepsTheFirstOfTwoResults looks at the fields and messages.
    std::vector<std::string> kept;
    for (const CaseResult& result : report.results) {
        kept.push_back(result.name);
    }
    EXPECT_EQ(kept, GetParam().kept);
}

// Shares its prefix with the complete reports, which is allowed because the suite is another;
// filtering on ReadReport thus runs both tables.
INSTANTIATE_TEST_SUITE_P(ReadReport, ReadReportRefused, testing::ValuesIn(refused_reports),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ReadReport, KeepsTheFirstOfTwoResults)
{
    // Only one case is asked, so the repeat is the sole fault. The two results differ in kind, end
    // and message, which makes it visible which one was kept.
    const check::Report report = check::read_report(ran("case\tdialogue\tfailed\texited\tProductDialogue.Multiplies\n"
                                                        "| expected 42\n"
                                                        "case\tdialogue\tpassed\t-\tProductDialogue.Multiplies\n"
                                                        "| not kept\n"
                                                        "end\n"),
                                                    {"ProductDialogue.Multiplies"});
    ASSERT_TRUE(report.died.has_value());
    // The first result stands whole. The line "not kept" belongs to the dropped result and must
    // not be added to the message of the kept one, and a later pass must not replace an earlier
    // failure.
    EXPECT_EQ(described(report.results),
              std::vector<std::string>{"ProductDialogue.Multiplies [dialogue] failed (exited) {expected 42\n}"});
}

// A failure's message holds what a hand-in wrote, shown: here the lines of
// the report's own, as if a hand-in printed them to forge a pass and an
// end; a carriage return before a line end and a byte that ends a C string
// among them.
const CaseResult forging{.name = "ProductDialogue.Multiplies",
                         .group = "dialogue",
                         .kind = CaseResult::Kind::failed,
                         .ended = "exited",
                         .message = "got:\n"
                                    "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\n"
                                    "end\r\n"
                                    "\n"
                                    "| end\n"
                                    "end\0case\n"s};

TEST(CaseRecord, WritesEachLineOfTheMessageBehindItsMark)
{
    // A message line that already starts with the mark gets a second one, "| | end", so that
    // taking one off again gives back "| end". The s suffix makes the literal a std::string of its
    // full length; as a plain C string it would stop at the zero byte and the rest would go
    // unchecked.
    EXPECT_EQ(check::case_record(forging), "case\tdialogue\tfailed\texited\tProductDialogue.Multiplies\n"
                                           "| got:\n"
                                           "| case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\n"
                                           "| end\r\n"
                                           "| | end\n"
                                           "| end\0case\n"s);
}

// Joins the two halves: what case_record writes is given to read_report, so a change of the mark
// in one of them alone fails here.
TEST(CaseRecord, CannotForgeAnEndOrAResult)
{
    // The process stopped after that case: its report has no end, and no
    // result but that case's.
    const check::Report stopped = check::read_report(ran(check::case_record(forging)), asked);
    // With the forged end taken as a real one, the reason would be missing cases; here the report
    // simply has no end.
    ASSERT_TRUE(stopped.died.has_value());
    // The forged lines come back as text inside the one message. The carriage return before a line
    // end is lost on the way, as it is for a Windows report, while the zero byte survives.
    EXPECT_EQ(described(stopped.results),
              std::vector<std::string>{"ProductDialogue.Multiplies [dialogue] failed (exited) {got:\n"
                                       "case\tprompts\tpassed\t-\tProductPrompts.ShowsEach\n"
                                       "end\n"
                                       "| end\n"
                                       "end\0case\n}"s});
    // It went on: the case it named failed, and the whole report counts.
    const check::Report whole = check::read_report(
        ran(check::case_record(forging) +
            check::case_record({.name = "ProductPrompts.ShowsEach", .group = "prompts",
                                .kind = CaseResult::Kind::failed, .ended = "deadline", .message = "no prompt\n"}) +
            "case\terrors\tpassed\t-\tProductErrors.ReadFails\nend\n"),
        asked);
    // Each asked case has exactly one result, so the forged case line was not counted as a second
    // one for ProductPrompts.ShowsEach.
    EXPECT_FALSE(whole.died.has_value());
    // Must hold before the second result is read by its index.
    ASSERT_EQ(whole.results.size(), 3U);
    // This is the result of the case's own record. Had the forged line been read as a result, it
    // would have come first and been kept, and this would say passed.
    EXPECT_EQ(described(whole.results[1]), "ProductPrompts.ShowsEach [prompts] failed (deadline) {no prompt\n}");
}

// A test process is told everything of its call in its words: a setting
// lost on the way would change how the hand-in runs, not what it is said
// to have done (a copy for a bound program, no cgroup holding it).
TEST(JudgeWords, MakeTheCallAgain)
{
    // The members are given values that can be told from one another, so one that is dropped or
    // swapped with its neighbour shows. A member added to JudgeCall is covered only once it is set
    // here and checked below.
    check::JudgeCall call;
    call.program = "squared-wide";
    call.folder = "/tmp/check/student-1";
    call.runtime = harness::Runtime::ucrt;
    call.cases = {"SquareDialogue.Five", "SquarePrompts.ShowsEach"};
    call.time_limit = std::chrono::seconds{7};
    call.confinement = {.on = true, .bwrap = "/usr/bin/bwrap", .limiter = "/usr/bin/prlimit", .user = 1234};
    call.confinement.scratch_under = "/tmp/scratch";
    call.confinement.cgroups = {"/sys/fs/cgroup/memory/check/1", "/sys/fs/cgroup/pids/check/1"};
    call.confinement.program_reachable = true;
    call.wine = harness::Wine{.loader = "/usr/lib/wine/wine64", .server = "/usr/lib/wine/wineserver",
                              .prefix = "/var/cache/class-exercises/wine-prefix",
                              .console_host = "/tmp/check/console-host/console_host.exe"};
    // Only the round trip is checked, not the words themselves, so their form may change as long
    // as judge_words and judge_call change together.
    const check::JudgeCall again = check::judge_call(check::judge_words(call));
    EXPECT_EQ(again.program, "squared-wide");
    EXPECT_EQ(again.folder, "/tmp/check/student-1");
    EXPECT_EQ(again.runtime, harness::Runtime::ucrt);
    // Two entries, to show that a list comes back with its entries apart and in order; the cgroups
    // below do the same.
    EXPECT_EQ(again.cases, (std::vector<std::string>{"SquareDialogue.Five", "SquarePrompts.ShowsEach"}));
    EXPECT_EQ(again.time_limit, std::chrono::seconds{7});
    EXPECT_TRUE(again.confinement.on);
    EXPECT_EQ(again.confinement.bwrap, "/usr/bin/bwrap");
    EXPECT_EQ(again.confinement.limiter, "/usr/bin/prlimit");
    EXPECT_EQ(again.confinement.user, 1234U);
    EXPECT_EQ(again.confinement.scratch_under, "/tmp/scratch");
    EXPECT_EQ(again.confinement.cgroups,
              (std::vector<std::string>{"/sys/fs/cgroup/memory/check/1", "/sys/fs/cgroup/pids/check/1"}));
    EXPECT_TRUE(again.confinement.program_reachable);
    // The checks after this read through the optional, so the test must stop if the Wine setting
    // was lost.
    ASSERT_TRUE(again.wine.has_value());
    EXPECT_EQ(again.wine->loader, "/usr/lib/wine/wine64");
    EXPECT_EQ(again.wine->server, "/usr/lib/wine/wineserver");
    EXPECT_EQ(again.wine->prefix, "/var/cache/class-exercises/wine-prefix");
    EXPECT_EQ(again.wine->console_host, "/tmp/check/console-host/console_host.exe");
}

// A native call stays one: no Wine, no confinement where it had none.
TEST(JudgeWords, MakeAPlainCallAgain)
{
    // Only the program and the folder are set; the rest keeps its defaults, so this covers the
    // words of a call with its optional parts left out.
    check::JudgeCall call;
    call.program = "product";
    call.folder = "/tmp/own";
    const check::JudgeCall again = check::judge_call(check::judge_words(call));
    EXPECT_FALSE(again.wine.has_value());
    EXPECT_FALSE(again.confinement.on);
    EXPECT_FALSE(again.confinement.program_reachable);
    // An empty list has to come back empty, not as a list holding one empty name.
    EXPECT_TRUE(again.cases.empty());
}

} // namespace
