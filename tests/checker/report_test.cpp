// Each report of a check, on fixtures of results: the lines a teacher reads,
// the class's table, and the files for a spreadsheet, a page, a CI system
// and a program, each written out by hand here.
#include "checker/report.hpp"
#include "checker/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using check::CaseResult;
using check::HandIn;
using check::ProgramResult;
using check::StudentResult;
using check::Verdict;

const std::vector<std::string> programs{"product", "squared", "squared-wide", "fahrenheit", "fahrenheit-short",
                                        "circle", "circle-short", "greeting"};

ProgramResult not_handed_in(const std::string& program)
{
    ProgramResult result;
    result.handin.program = program;
    result.verdict = Verdict::not_handed_in;
    return result;
}

ProgramResult passed(const std::string& program, const std::string& file)
{
    ProgramResult result;
    result.handin.program = program;
    result.handin.file = file;
    result.handin.language = HandIn::Language::c;
    result.handin.build = HandIn::Build::built;
    result.verdict = Verdict::passed;
    result.counts = {{"dialogue", {21, 0, 0}}, {"prompts", {4, 0, 0}}, {"flush", {0, 1, 0}}, {"errors", {1, 7, 0}}};
    result.failures = {{.name = "Programs/PromptOnPipe.EachPromptIsShownBeforeTheProgramWaits/product_OverPipes",
                        .group = "flush",
                        .kind = CaseResult::Kind::failed,
                        .ended = "exited",
                        .message = "typed so far: \"\"\nexpected on the screen: \"enter the value of num1\\t\"\n"}};
    return result;
}

ProgramResult failed(const std::string& program, const std::string& file)
{
    ProgramResult result;
    result.handin.program = program;
    result.handin.file = file;
    result.handin.language = HandIn::Language::c;
    result.handin.build = HandIn::Build::built;
    result.handin.note = "checked as squared.c";
    result.handin.warnings = 2;
    result.handin.message = "Squared.c:3:9: warning: unused variable 'x' [-Wunused-variable]";
    result.handin.warning = result.handin.message;
    result.verdict = Verdict::failed;
    result.counts = {{"dialogue", {3, 12, 0}}, {"prompts", {4, 0, 0}}};
    result.failed_groups = {"dialogue"};
    result.what_it_did = "endless loop";
    result.detail = "Inputs/SquareDialogue.WritesHeaderThenNumberBesideItsSquare/squared_NoNumberAtAll: the program "
                    "used more than 2 s of processor time: an endless loop?";
    result.failures = {{.name = "Inputs/SquareDialogue.WritesHeaderThenNumberBesideItsSquare/squared_NoNumberAtAll",
                        .group = "dialogue",
                        .kind = CaseResult::Kind::failed,
                        .ended = "processor-bound",
                        .message = "input:    \"seven\\n\"\nthe program used more than 2 s of processor time: an "
                                   "endless loop?\n"}};
    return result;
}

ProgramResult refused(const std::string& program, const std::string& file)
{
    ProgramResult result;
    result.handin.program = program;
    result.handin.file = file;
    result.handin.language = HandIn::Language::c;
    result.handin.build = HandIn::Build::does_not_compile;
    result.handin.warnings = 1;
    result.handin.message = "circle.c:8:27: error: expected ';' before 'circumference'";
    result.handin.warning = "circle.c:7:11: warning: format '%f' expects argument of type 'float *', but argument 2 "
                            "has type 'double *' [-Wformat=]";
    result.verdict = Verdict::does_not_compile;
    result.detail = result.handin.message;
    return result;
}

// A student with the given verdicts, in the exercise's order, the others
// not handed in.
StudentResult student(const std::string& name, std::vector<ProgramResult> some)
{
    StudentResult result;
    result.name = name;
    for (const std::string& program : programs) {
        const auto found = std::find_if(some.begin(), some.end(),
                                        [&](const ProgramResult& p) { return p.handin.program == program; });
        result.programs.push_back(found == some.end() ? not_handed_in(program) : *found);
    }
    return result;
}

check::CheckResult a_class()
{
    check::CheckResult check;
    check.date = "2026-12-25T10:00:00Z";
    check.version = "1.0.0";
    check.folder = "tp1";
    check.is_class = true;
    check.required = {"dialogue", "prompts"};
    check.students = {student("alice", {passed("product", "product.c"), passed("greeting", "greeting.c")}),
                      student("zo\xc3\xab", {failed("squared", "Squared.c"), refused("circle", "circle.c")}),
                      student("=HYPERLINK(\"x\") | b", {passed("product", "product.c")})};
    check.students[0].ignored = {"exercise3.c: no program of the exercise"};
    for (StudentResult& one : check.students) {
        one.results = "students/" + check::safe_file_name(one.name);
    }
    return check;
}

check::CheckResult one_student()
{
    check::CheckResult check = a_class();
    check.is_class = false;
    check.students.resize(1);
    check.students[0].name = "";
    return check;
}

// The legend of the class's table in lines of its own, without the breaks
// that keep it in its columns.
std::string unwrapped(const std::string& text)
{
    std::string joined;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 3, "\n  ") == 0) {
            joined += ' ';
            at += 2;
        } else {
            joined += text[at];
        }
    }
    return joined;
}

TEST(Report, LinesOfProgramsAsTheTeacherReadsThem)
{
    const check::CheckResult check = a_class();
    EXPECT_EQ(check::program_line(check.students[0].programs[0], 16),
              "product           passed (dialogue 21/21, prompts 4/4, flush 0/1, errors 1/8)  product.c");
    EXPECT_EQ(check::program_line(check.students[1].programs[1], 16),
              "squared           failed: dialogue, endless loop (dialogue 3/15, prompts 4/4)  Squared.c (checked as "
              "squared.c), 2 warnings: Squared.c:3:9: warning: unused variable 'x' [-Wunused-variable]");
    EXPECT_EQ(check::program_line(check.students[1].programs[5], 16),
              "circle            does not compile  circle.c, 1 warning\n"
              "                  circle.c:8:27: error: expected ';' before 'circumference'");
    EXPECT_EQ(check::program_line(check.students[1].programs[2], 16), "squared-wide      not handed in");
    ProgramResult odd = check.students[0].programs[0];
    odd.handin.file = "\x1b[2Jproduct.c";
    EXPECT_EQ(check::program_line(odd, 7),
              "product  passed (dialogue 21/21, prompts 4/4, flush 0/1, errors 1/8)  \\x1b[2Jproduct.c");
}

TEST(Report, SummaryTellsEveryVerdictAndWhatWasNotTaken)
{
    const check::CheckResult check = a_class();
    const std::string text = check::summary(check.students[0], check);
    EXPECT_NE(text.find("\nNot taken: exercise3.c: no program of the exercise\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nDecided by: dialogue, prompts; advice only: flush, errors\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIn all: 2 passed, 0 failed, 0 does not compile, 0 cannot start, 0 not judged, 6 not "
                        "handed in.\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("Checked on 2026-12-25T10:00:00Z by check-hand-ins 1.0.0.\n")) << text;
    EXPECT_TRUE(text.starts_with("Student: alice\nproduct           passed")) << text;
    EXPECT_EQ(check::in_a_line(check.students[1]), "1 failed, 1 does not compile, 6 not handed in");
}

TEST(Report, ClassTableFitsItsColumnsAndAlignsNames)
{
    const check::CheckResult check = a_class();
    const std::string table = check::class_table(check);
    const std::vector<std::string> lines = check::split(table, '\n');
    for (const std::string& line : lines) {
        EXPECT_LE(check::display_width(line), 100U) << line;
    }
    // The names' column as wide as the widest, by its characters.
    EXPECT_EQ(lines[0], "student              1        2        3        4        5        6        7        8        "
                        "passed");
    EXPECT_EQ(lines[1], "alice                ok       -        -        -        -        -        -        ok       2/8");
    EXPECT_EQ(lines[2], "zo\xc3\xab                  -        FAIL:d   -        -        -        no-cc    -        -       "
                        " 0/8");
    EXPECT_EQ(lines[3], "=HYPERLINK(\"x\") | b  ok       -        -        -        -        -        -        -        1/8");
    const std::string legend = unwrapped(table);
    EXPECT_NE(legend.find("In all: 3 passed, 1 failed, 1 does not compile, 0 cannot start, 0 not judged, 19 not "
                          "handed in; 0 of 3 students passed every program."),
              std::string::npos)
        << table;
    EXPECT_NE(legend.find("Not taken, alice: exercise3.c."), std::string::npos) << table;
}

TEST(Report, ClassTableCutsALongNameAndCountsTheStudentsWhoPassedAll)
{
    check::CheckResult check = a_class();
    check.students[0].name = "a-student-with-a-very-long-name";
    for (ProgramResult& program : check.students[2].programs) {
        program = passed(program.handin.program, program.handin.program + ".c");
    }
    const std::string table = check::class_table(check);
    EXPECT_NE(table.find("\na-student\xe2\x80\xa6-long-name  ok"), std::string::npos) << table;
    EXPECT_NE(unwrapped(table).find("1 of 3 students passed every program."), std::string::npos) << table;
}

TEST(Report, CsvForASpreadsheet)
{
    const check::CheckResult check = a_class();
    const std::string csv = check::results_csv(check);
    const std::vector<std::string> rows = check::split(csv, '\n');
    EXPECT_EQ(rows[0], "student,program,file,verdict,warnings,detail,note,dialogue_passed,dialogue_run,prompts_passed,"
                       "prompts_run,flush_passed,flush_run,errors_passed,errors_run");
    EXPECT_EQ(rows[1], "alice,product,product.c,passed,0,,,21,21,4,4,0,1,1,8");
    EXPECT_EQ(rows[2], "alice,squared,,not handed in,0,,,,,,,,,,");
    EXPECT_EQ(rows[9], "alice,,exercise3.c,not taken,,no program of the exercise,,,,,,,,,");
    EXPECT_EQ(rows[11], "zo\xc3\xab,squared,Squared.c,\"failed: dialogue, endless loop\",2,Inputs/SquareDialogue.WritesHeaderThenNumber"
                        "BesideItsSquare/squared_NoNumberAtAll: the program used more than 2 s of processor time: an "
                        "endless loop?,checked as squared.c,3,15,4,4,,,,");
    // A name that a spreadsheet would take for a formula, with quotes in it.
    EXPECT_EQ(rows[18], "\"'=HYPERLINK(\"\"x\"\") | b\",product,product.c,passed,0,,,21,21,4,4,0,1,1,8");
    EXPECT_EQ(rows.size(), 1U + 8 + 1 + 8 + 8 + 1); // the header, the rows, a row not taken, and the last line end
}

// A why may hold ": " itself: the file is what stands before the first.
TEST(Report, CsvTellsAFileNotTakenFromAWhyThatHoldsAColon)
{
    check::CheckResult check = a_class();
    check.students[1].ignored = {"x64/Debug/circle: refused: not a regular file: a FIFO"};
    const std::string csv = check::results_csv(check);
    EXPECT_NE(csv.find("\nzo\xc3\xab,,x64/Debug/circle,not taken,,refused: not a regular file: a FIFO,,,,,,,,,\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(check::class_table(check).find("Not taken, zo\xc3\xab: x64/Debug/circle."), std::string::npos);
}

TEST(Report, CsvWithPointsScoresEachProgramPassed)
{
    check::CheckResult check = one_student();
    check.points = {{"product", 2}, {"greeting", 0.5}};
    const std::vector<std::string> rows = check::split(check::results_csv(check), '\n');
    EXPECT_TRUE(rows[0].ends_with(",errors_passed,errors_run,points"));
    EXPECT_EQ(rows[1], "product,product.c,passed,0,,,21,21,4,4,0,1,1,8,2");
    EXPECT_EQ(rows[2], "squared,,not handed in,0,,,,,,,,,,,0");
    const std::string summary = check::summary(check.students[0], check);
    EXPECT_NE(summary.find("\nPoints: 2.5 of 2.5.\n"), std::string::npos) << summary;
}

TEST(Report, MarkdownKeepsItsTableWhole)
{
    const check::CheckResult check = a_class();
    const std::string page = check::results_markdown(check);
    const std::vector<std::string> lines = check::split(page, '\n');
    EXPECT_EQ(lines[0], "| student | `product` | `squared` | `squared-wide` | `fahrenheit` | `fahrenheit-short` | "
                        "`circle` | `circle-short` | `greeting` |");
    EXPECT_EQ(lines[2], "| `alice` | passed | not handed in | not handed in | not handed in | not handed in | not handed "
                        "in | not handed in | passed |");
    EXPECT_EQ(lines[4], "| `=HYPERLINK(\"x\") \\| b` | passed | not handed in | not handed in | not handed in | not "
                        "handed in | not handed in | not handed in | not handed in |");
    EXPECT_NE(page.find("; 0 of 3 students passed every program."), std::string::npos) << page;
    EXPECT_NE(page.find("\n- `alice`: `exercise3.c: no program of the exercise`\n"), std::string::npos) << page;
}

// A class of a thousand, each with a hundred files not taken, and one of
// ten thousand: the page stays within a job summary's 1 MiB, and says
// what it left out.
TEST(Report, MarkdownStaysWithinAJobSummary)
{
    check::CheckResult check = a_class();
    const StudentResult model = check.students[0];
    check.students.clear();
    for (int s = 0; s < 1000; ++s) {
        StudentResult one = model;
        one.name = "student number " + std::to_string(s);
        one.ignored.assign(100, "a file of a long name, not a program of the exercise.txt: no program of the exercise");
        check.students.push_back(one);
    }
    const std::string page = check::results_markdown(check);
    EXPECT_LT(page.size(), std::size_t{1} << 20);
    EXPECT_NE(page.find("\n| `student number 0` | passed |"), std::string::npos);
    EXPECT_NE(page.find(" more, not shown here: results.csv and results.json hold them all\n"), std::string::npos);
    EXPECT_GT(page.rfind("Checked on 2026-12-25T10:00:00Z"), page.size() - 300) << page.substr(page.size() - 300);

    StudentResult plain = check.students.back();
    plain.ignored.clear();
    check.students.assign(10000, plain);
    const std::string rows = check::results_markdown(check);
    EXPECT_LT(rows.size(), std::size_t{1} << 20);
    EXPECT_NE(rows.find(" more students, not shown here: results.csv and results.json hold every one.\n"),
              std::string::npos);
}

TEST(Report, JUnitHasACaseForEachStudentAndProgram)
{
    const check::CheckResult check = a_class();
    const std::string xml = check::junit_xml(check);
    std::size_t cases = 0;
    for (std::size_t at = xml.find("<testcase "); at != std::string::npos; at = xml.find("<testcase ", at + 1)) {
        ++cases;
    }
    EXPECT_EQ(cases, 24U);
    EXPECT_NE(xml.find("<testsuites name=\"check-hand-ins 1.0.0\" tests=\"24\" failures=\"2\" errors=\"0\" "
                       "skipped=\"19\">"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<testsuite name=\"=HYPERLINK(&quot;x&quot;) | b\" tests=\"8\" failures=\"0\""), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<testcase classname=\"zo\xc3\xab\" name=\"squared\">\n      <failure message=\"failed: dialogue, "
                       "endless loop: Inputs/SquareDialogue."),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<testcase classname=\"alice\" name=\"squared\">\n      <skipped message=\"not handed in\"/>"),
              std::string::npos)
        << xml;
}

TEST(Report, JsonReadsBackAsItWasWritten)
{
    check::CheckResult check = a_class();
    check.points = {{"product", 2}};
    check.ignored = {"notes.txt: a file of the class's folder, in no student's"};
    check.students[1].programs[1].handin.runtime = harness::Runtime::ucrt;
    check.students[1].notes = {"circle.c is the same file as alice's circle.c"};
    const check::CheckResult read = check::read_results_json(check::results_json(check));
    EXPECT_EQ(check::results_json(read), check::results_json(check));
    EXPECT_EQ(read.students.size(), 3U);
    EXPECT_EQ(read.students[2].name, check.students[2].name);
    EXPECT_EQ(read.students[1].programs[1].failures[0].ended, "processor-bound");
    EXPECT_EQ(read.students[1].programs[1].handin.runtime, harness::Runtime::ucrt);
    EXPECT_THROW(check::read_results_json("{\"checker\": \"another\"}"), std::runtime_error);
    EXPECT_THROW(check::read_results_json("{\"checker\": \"check-hand-ins\""), std::runtime_error);
}

// What a re-check of some students of the class is judged by.
TEST(Report, JsonHoldsTheSettingsThatJudgedTheClass)
{
    check::CheckResult check = a_class();
    check.required = {"dialogue", "prompts", "flush"};
    check.only = {"product", "circle"};
    check.points = {{"product", 2}, {"circle", 0.5}};
    check.time_limit = std::chrono::seconds{7};
    check.budget = std::chrono::seconds{45};
    const std::string json = check::results_json(check);
    EXPECT_NE(json.find("\n  \"required\": [\"dialogue\", \"prompts\", \"flush\"],\n"
                        "  \"only\": [\"product\", \"circle\"],\n"
                        "  \"points\": {\"circle\": 0.5, \"product\": 2},\n"
                        "  \"time_limit\": 7,\n"
                        "  \"budget\": 45,\n"),
              std::string::npos)
        << json;
    const check::CheckResult read = check::read_results_json(json);
    EXPECT_EQ(read.required, (std::vector<std::string>{"dialogue", "prompts", "flush"}));
    EXPECT_EQ(read.only, (std::vector<std::string>{"product", "circle"}));
    EXPECT_EQ(read.points, (std::map<std::string, double>{{"circle", 0.5}, {"product", 2}}));
    EXPECT_EQ(read.time_limit, std::chrono::seconds{7});
    EXPECT_EQ(read.budget, std::chrono::seconds{45});
    // Results that do not say how they were judged cannot judge a re-check.
    EXPECT_THROW(check::read_results_json("{\"checker\": \"check-hand-ins\", \"class\": true, \"required\": [], "
                                          "\"only\": [], \"points\": {}, \"time_limit\": 20, \"students\": []}"),
                 std::runtime_error);
}

TEST(Report, FailuresPutWhatDecidedFirst)
{
    check::CheckResult check = a_class();
    // alice's product has advice only; her squared a deciding failure.
    check.students[0].programs[1] = failed("squared", "Squared.c");
    const std::string text = check::failures(check.students[0], check);
    const std::size_t deciding = text.find("squared, dialogue: Inputs/SquareDialogue");
    const std::size_t advice = text.find("product, flush: Programs/PromptOnPipe");
    ASSERT_NE(deciding, std::string::npos) << text;
    ASSERT_NE(advice, std::string::npos) << text;
    EXPECT_LT(deciding, advice);
    EXPECT_TRUE(text.starts_with("What decided a verdict (dialogue, prompts):\n\n")) << text;
    EXPECT_NE(text.find("Advice, which does not decide (flush, errors):\n\n"), std::string::npos) << text;
    const std::string none = check::failures(check.students[2], check);
    EXPECT_TRUE(none.starts_with("What decided a verdict (dialogue, prompts):\n\nNothing failed that decides.\n"))
        << none;
    check.students[1].programs[7] = passed("greeting", "greeting.c");
    check.students[1].programs[7].verdict = Verdict::not_judged;
    check.students[1].programs[7].detail = "its test process ended before it reported every case, with status 2";
    const std::string refusal = check::failures(check.students[1], check);
    EXPECT_NE(refusal.find("circle: does not compile\ncircle.c:8:27: error: expected ';' before 'circumference'\n"),
              std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find("greeting: not judged\nits test process ended before it reported every case, with "
                           "status 2\n"),
              std::string::npos)
        << refusal;
}

TEST(Report, FeedbackTellsTheStudentWhatDecided)
{
    const check::CheckResult check = a_class();
    const std::string text = check::feedback(check.students[1], check);
    EXPECT_TRUE(text.starts_with("0 of 8 passed (1 failed, 1 does not compile, 6 not handed in).\n\n")) << text;
    EXPECT_NE(text.find("squared: failed: dialogue, endless loop (Squared.c)\n"
                        "  The program used more than 2 s of processor time: an endless loop?\n"
                        "  With the input\n"
                        "    seven\n"
                        "  (the check that found it: Inputs/SquareDialogue.WritesHeaderThenNumberBesideItsSquare/"
                        "squared_NoNumberAtAll)\n"
                        "  The compiler warned 2 times: Squared.c:3:9: warning: unused variable 'x' [-Wunused-variable]\n"),
              std::string::npos)
        << text;
    // A hand-in that does not compile: its error said, its warning quoted as one.
    EXPECT_NE(text.find("circle: does not compile (circle.c)\n  The compiler said: circle.c:8:27: error: expected ';' "
                        "before 'circumference'\n  The compiler warned once: circle.c:7:11: warning: format '%f' "
                        "expects argument of type 'float *', but argument 2 has type 'double *' [-Wformat=]\n"),
              std::string::npos)
        << text;
}

// Advice comes once for the student, after every program, naming the
// programs it is for, in words of advice rather than of the exercise.
TEST(Report, FeedbackGivesAdviceOnceForTheStudent)
{
    const check::CheckResult check = a_class();
    const std::string text = check::feedback(check.students[0], check);
    EXPECT_TRUE(text.starts_with("2 of 8 passed (6 not handed in).\n\n")) << text;
    EXPECT_TRUE(text.ends_with("\nBeyond this exercise, good habits that change no verdict:\n"
                               "- Call fflush(stdout) after each prompt: then the prompt shows before your\n"
                               "  program waits, even where its output goes to a pipe or a file rather than a\n"
                               "  terminal (product, greeting).\n"))
        << text;
    EXPECT_EQ(text.find("product: each prompt"), std::string::npos) << text;
    EXPECT_TRUE(check::feedback(check.students[2], check).starts_with("1 of 8 passed (7 not handed in).\n")) << text;
}

// A failure as GoogleTest's printing writes a stream that is not ASCII:
// each byte escaped, then the same text "As Text" on lines of its own.
CaseResult curly_quote_failure()
{
    return {.name = "Inputs/ProductDialogue.WritesExactlyTheExpectedBytes/TwoLines",
            .group = "dialogue",
            .kind = CaseResult::Kind::failed,
            .ended = "exited",
            .message = "input:    \"6\\n7\\n\"\n"
                       "expected: out \"num1\\tnum2\\tresult=42\\n\"\n"
                       "          err \"\"\n"
                       "          status 0\n"
                       "got:      out \"num1\\tnum2\\tresult\\xE2\\x80\\x99=42\\n\"\n"
                       "    As Text: \"num1\tnum2\tresult\xe2\x80\x99=42\n\"\n"
                       "          err \"\"\n"
                       "          status 3\n"
                       "standard output differs first at line 1, column 17: expected '=', got '\xe2'\n"};
}

TEST(Report, FeedbackShowsTheOutputAsItCame)
{
    check::CheckResult check = one_student();
    ProgramResult product = failed("product", "product.c");
    product.handin.warnings = 0;
    product.handin.note.clear();
    product.what_it_did.clear();
    product.failures = {curly_quote_failure()};
    check.students[0] = student("", {product});
    EXPECT_NE(check::feedback(check.students[0], check)
                  .find("product: failed: dialogue (product.c)\n"
                        "  Its output is not the one expected.\n"
                        "  With the input\n"
                        "    6\n"
                        "    7\n"
                        "  it should print\n"
                        "    num1\\tnum2\\tresult=42\n"
                        "  but it printed\n"
                        "    num1\\tnum2\\tresult\xe2\x80\x99=42\n"
                        "  Where it first differs: line 1, column 17: expected '=', got '\xe2\x80\x99'.\n"
                        "  (the check that found it: Inputs/ProductDialogue.WritesExactlyTheExpectedBytes/TwoLines; "
                        "exit status 3, where 0 was expected)\n"
                        "squared: not handed in\n"),
              std::string::npos)
        << check::feedback(check.students[0], check);
}

// What one student's check shows at the terminal under a failed program.
struct FailureLinesCase {
    const char* name;
    std::string message;
    std::string lines;
};

class FailureLines : public testing::TestWithParam<FailureLinesCase> {};

TEST_P(FailureLines, SayWhatWasExpectedAndWhatCame)
{
    ProgramResult product = failed("product", "product.c");
    product.failures.front().message = GetParam().message;
    EXPECT_EQ(check::failure_lines(product, 7), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Report, FailureLines,
    testing::Values(
        FailureLinesCase{"ACharacterNotAscii", curly_quote_failure().message,
                         "         with the input \"6\\n7\\n\", line 1 of its output:\n"
                         "           expected \"num1\\tnum2\\tresult=42\"\n"
                         "           not      \"num1\\tnum2\\tresult\xe2\x80\x99=42\"\n"},
        FailureLinesCase{"ASecondLineLongerThanItsRoom",
                         "input:    \"1\\n\"\nexpected: out \"r\\n" + std::string(50, 'a') + "b" + std::string(40, 'c') +
                             "\"\n          err \"\"\n          status 0\ngot:      out \"r\\n" + std::string(50, 'a') +
                             "x" + std::string(40, 'c') + "\"\n          err \"\"\n          status 0\n"
                             "standard output differs first at line 2, column 51: expected 'b', got 'x'\n",
                         "         with the input \"1\\n\", line 2 of its output:\n"
                         "           expected \"\xe2\x80\xa6" + std::string(29, 'a') + "b" + std::string(30, 'c') +
                             "\xe2\x80\xa6\"\n"
                         "           not      \"\xe2\x80\xa6" + std::string(29, 'a') + "x" + std::string(30, 'c') +
                             "\xe2\x80\xa6\"\n"},
        FailureLinesCase{"OnlyItsStatus",
                         "input:    \"\"\nexpected: out \"hi\"\n          err \"\"\n          status 0\ngot:      out "
                         "\"hi\"\n          err \"\"\n          status 3\nthe output is right, but the exit status is not 0\n",
                         "         with no input: the output is right, but the exit status is not 0\n"},
        FailureLinesCase{"TheScreen",
                         "typed so far: \"6\\n\"\nexpected on the screen: \"num1\\t6\\nnum2\\t\"\n"
                         "got:                    \"num1\\t6\\n\"\nthe screen differs first at line 2, column 1: "
                         "expected 'n', got the end of it\n",
                         "         after typing \"6\\n\", line 2 of the screen:\n"
                         "           expected \"num2\\t\"\n"
                         "           not      \"\"\n"},
        // What an editor puts where the exercise has a plain character,
        // named: in UTF-8, and as Windows-1252's byte.
        FailureLinesCase{"ATypographicApostrophe",
                         "input:    \"5\\n\"\nexpected: out \"it's\\n\"\n          err \"\"\n          status 0\n"
                         "got:      out \"it\\xE2\\x80\\x99s\\n\"\n          err \"\"\n          status 0\n"
                         "standard output differs first at line 1, column 3: expected ''', got '\xe2'\n",
                         "         with the input \"5\\n\", line 1 of its output:\n"
                         "           expected \"it's\"\n"
                         "           not      \"it\xe2\x80\x99s\"\n"
                         "         '\xe2\x80\x99' is a typographic apostrophe, not the ' of the exercise\n"},
        FailureLinesCase{"AWindows1252Apostrophe",
                         "input:    \"5\\n\"\nexpected: out \"it's\\n\"\n          err \"\"\n          status 0\n"
                         "got:      out \"it\\x92s\\n\"\n          err \"\"\n          status 0\n"
                         "standard output differs first at line 1, column 3: expected ''', got '\\x92'\n",
                         "         with the input \"5\\n\", line 1 of its output:\n"
                         "           expected \"it's\"\n"
                         "           not      \"it\\x92s\"\n"
                         "         '\\x92' is Windows-1252's typographic apostrophe, a byte that is no character in "
                         "UTF-8, not the ' of the exercise\n"},
        FailureLinesCase{"NotAsTheComparisonsWrite", "its test said something else\n",
                         "         its test said something else\n"}),
    [](const testing::TestParamInfo<FailureLinesCase>& param) { return std::string(param.param.name); });

// Whether `text` is UTF-8 throughout, written out here: a lead byte and
// as many continuation bytes as it asks, no overlong form, no surrogate.
bool utf8_throughout(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                   : lead >= 0xF0 && lead < 0xF5                                ? 4
                                                                                                                 : 0;
        if (length == 0 || at + length > text.size()) {
            return false;
        }
        unsigned code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

// A student's output with a byte of Windows-1252's curly quote (0x92) and a
// lone lead byte (0xC3), as the comparison's difference quotes a byte, and
// a name and a file name of bytes that are no UTF-8.
check::CheckResult undecodable_class()
{
    check::CheckResult check = a_class();
    check.students[1].name = "zo\x92";
    ProgramResult& squared = check.students[1].programs[1];
    squared.handin.file = "Squared\xc3.c";
    squared.detail = "Inputs/SquareDialogue.X/squared_Two: standard output differs first at line 1, column 3: "
                     "expected 'x', got '\x92'";
    squared.failures.front().message =
        "input:    \"2\\n\"\nexpected: out \"x = 4\\n\"\n          err \"\"\n          status 0\n"
        "got:      out \"x \\x92\\xC3 4\\n\"\n          err \"\"\n          status 0\n"
        "standard output differs first at line 1, column 3: expected '=', got '\x92'\n";
    return check;
}

struct EveryReport {
    const char* name;
    std::string (*write)(const check::CheckResult&);
};

class EveryReportIsUtf8 : public testing::TestWithParam<EveryReport> {};

TEST_P(EveryReportIsUtf8, ShowingAnUndecodableByteAsTheTerminalDoes)
{
    const std::string text = GetParam().write(undecodable_class());
    EXPECT_TRUE(utf8_throughout(text)) << text;
    EXPECT_NE(text.find("\\x92"), std::string::npos) << text;
    EXPECT_EQ(text.find("u0092"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Report, EveryReportIsUtf8,
    testing::Values(
        EveryReport{"Summary", [](const check::CheckResult& c) { return check::summary(c.students[1], c); }},
        EveryReport{"Failures", [](const check::CheckResult& c) { return check::failures(c.students[1], c); }},
        EveryReport{"Feedback", [](const check::CheckResult& c) { return check::feedback(c.students[1], c); }},
        EveryReport{"FailureLines",
                    [](const check::CheckResult& c) {
                        return check::program_line(c.students[1].programs[1], 16) + "\n" +
                               check::failure_lines(c.students[1].programs[1], 16);
                    }},
        EveryReport{"ClassTable", [](const check::CheckResult& c) { return check::class_table(c); }},
        EveryReport{"ResultsCsv", check::results_csv},
        EveryReport{"StudentCsv", [](const check::CheckResult& c) { return check::student_csv(c.students[1], c); }},
        EveryReport{"Markdown", check::results_markdown},
        EveryReport{"JUnit", check::junit_xml},
        EveryReport{"Json", check::results_json},
        EveryReport{"StudentJson", [](const check::CheckResult& c) { return check::student_json(c.students[1], c); }}),
    [](const testing::TestParamInfo<EveryReport>& param) { return std::string(param.param.name); });

TEST(Report, GradesForAGradebook)
{
    check::CheckResult check = a_class();
    check.points = {{"product", 2}, {"greeting", 0.5}};
    check.students[1].name = "a student whose name is longer than any column of the table";
    EXPECT_EQ(check::grades_csv(check),
              "\xef\xbb\xbfstudent,product,squared,squared-wide,fahrenheit,fahrenheit-short,circle,circle-short,greeting,"
              "passed,points\n"
              "alice,passed,not handed in,not handed in,not handed in,not handed in,not handed in,not handed in,passed,2,"
              "2.5\n"
              "a student whose name is longer than any column of the table,not handed in,\"failed: dialogue, endless "
              "loop\",not handed in,not handed in,not handed in,does not compile,not handed in,not handed in,0,0\n"
              "\"'=HYPERLINK(\"\"x\"\") | b\",passed,not handed in,not handed in,not handed in,not handed in,not handed "
              "in,not handed in,not handed in,1,2\n");
    check::CheckResult one = one_student();
    one.folder = "tp1/alice/";
    EXPECT_TRUE(check::grades_csv(one).ends_with("\nalice,passed,not handed in,not handed in,not handed in,not handed "
                                                 "in,not handed in,not handed in,passed,2\n"))
        << check::grades_csv(one);
}

// Names that share a long start, and two that share their start and end.
TEST(Report, ClassTableKeepsLongNamesApart)
{
    check::CheckResult check = a_class();
    check.students[0].name = "a-student-with-a-very-long-name-1";
    check.students[1].name = "a-student-with-a-very-long-name-2";
    check.students[2].name = "a-student-of-group-A-with-surname";
    check.students.push_back(check.students[2]);
    check.students[3].name = "a-student-of-group-B-with-surname";
    const std::vector<std::string> lines = check::split(check::class_table(check), '\n');
    EXPECT_TRUE(lines[1].starts_with("a-student\xe2\x80\xa6ong-name-1  ok ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("a-student\xe2\x80\xa6ong-name-2  -  ")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("a-student-of-grou\xe2\x80\xa6#1  ok ")) << lines[3];
    EXPECT_TRUE(lines[4].starts_with("a-student-of-grou\xe2\x80\xa6#2  ok ")) << lines[4];
    const std::string legend = unwrapped(check::class_table(check));
    EXPECT_NE(legend.find("\nName cut above: a-student-of-grou\xe2\x80\xa6#2 is a-student-of-group-B-with-surname.\n"),
              std::string::npos)
        << legend;
}

// Where something came near a program not taken, each report says why.
TEST(Report, SaysWhyAProgramWasNotTaken)
{
    check::CheckResult check = a_class();
    check.students[0].programs[2].handin.absent = "squared.c.txt may be it";
    const StudentResult& alice = check.students[0];
    EXPECT_EQ(check::program_line(alice.programs[2], 16), "squared-wide      not handed in (squared.c.txt may be it)");
    EXPECT_NE(check::summary(alice, check).find("\nsquared-wide      not handed in (squared.c.txt may be it)\n"),
              std::string::npos);
    EXPECT_NE(check::feedback(alice, check).find("\nsquared-wide: not handed in (squared.c.txt may be it)\n"),
              std::string::npos);
    EXPECT_NE(check::results_csv(check).find("\nalice,squared-wide,,not handed in,0,squared.c.txt may be it,,,,,,,,,\n"),
              std::string::npos);
    EXPECT_NE(check::results_json(check).find("\"absent\": \"squared.c.txt may be it\""), std::string::npos);
    EXPECT_EQ(check::read_results_json(check::results_json(check)).students[0].programs[2].handin.absent,
              "squared.c.txt may be it");
    const std::string table = check::class_table(check);
    EXPECT_NE(table.find("\nalice                ok       -        -        -"), std::string::npos) << table;
    EXPECT_NE(unwrapped(table).find("\nNot handed in, alice: squared-wide: squared.c.txt may be it.\n"),
              std::string::npos)
        << table;
}

// With --only, the programs not asked for are in no column and no count.
TEST(Report, ClassTableHasOnlyTheProgramsLookedFor)
{
    check::CheckResult check = a_class();
    for (StudentResult& one : check.students) {
        std::erase_if(one.programs, [](const ProgramResult& p) {
            return p.handin.program != "product" && p.handin.program != "greeting";
        });
    }
    const std::string table = check::class_table(check);
    const std::vector<std::string> lines = check::split(table, '\n');
    EXPECT_EQ(lines[0], "student              1        8        passed");
    EXPECT_EQ(lines[1], "alice                ok       ok       2/2");
    EXPECT_EQ(lines[2], "zo\xc3\xab                  -        -        0/2");
    EXPECT_NE(unwrapped(table).find("\nPrograms: 1 product, 8 greeting.\n"), std::string::npos) << table;
    EXPECT_NE(unwrapped(table).find("In all: 3 passed, 0 failed, 0 does not compile, 0 cannot start, 0 not judged, 3 "
                                    "not handed in;"),
              std::string::npos)
        << table;
    EXPECT_TRUE(check::grades_csv(check).starts_with("\xef\xbb\xbfstudent,product,greeting,passed\n"));
}

} // namespace
