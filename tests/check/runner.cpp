// The check of a folder of hand-ins, all the test suites linked in one
// program. Run by CTest, it judges each program that the configure found,
// each in a test process of its own (this program again, with
// --program=NAME), so that one whose hand-in crashes, hangs or kills its
// parent still leaves a verdict: that program is "not judged". It prints a
// line as each program ends, then the summary, writes the summary, the CSV
// and every failure in full to the results folder, and ends with status 0
// if every program handed in passed, 1 if any did not, 2 if there was
// nothing to judge.
//
// Its settings come from the environment, which CTest sets: CHECK_MANIFEST
// (what the configure found), CHECK_RESULTS (the results folder),
// CHECK_REQUIRED (the groups that decide, separated by ","), and the
// harness's own (PROGRAM_DIR, PROGRAM_TIME_LIMIT, PROGRAM_HANDIN).
#include "verdict.hpp"

#include "harness/program_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using check::CaseResult;

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(separator, at), text.size());
        if (end > at) {
            pieces.push_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return pieces;
}

std::filesystem::path path_of(const std::string& utf8)
{
    return std::filesystem::path(reinterpret_cast<const char8_t*>(utf8.c_str()));
}

std::string required_setting(const char* name)
{
    const std::string value = harness::setting(name).value_or("");
    if (value.empty()) {
        throw std::runtime_error(std::string(name) + " is not set: the check runs through CTest, as README says");
    }
    return value;
}

// A test process's report on its standard output: a line per case, "case",
// its group, passed, failed or skipped, and its name, each separated by a
// tab; each line of a failure's message after it, behind "| "; and "end"
// once every case has run.
class Reporter : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& part) override
    {
        if (part.failed()) {
            message_ += std::string(part.summary()) + "\n";
        }
    }
    void OnTestEnd(const testing::TestInfo& info) override
    {
        const testing::TestResult& result = *info.result();
        const char* kind = result.Failed() ? "failed" : result.Skipped() ? "skipped" : "passed";
        std::string record = std::string("case\t") + check::labels_of(info).group + "\t" + kind + "\t" +
                             info.test_suite_name() + "." + info.name() + "\n";
        for (const std::string& line : split(message_, '\n')) {
            record += "| " + line + "\n";
        }
        message_.clear();
        std::fputs(record.c_str(), stdout);
        std::fflush(stdout);
    }
    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        std::fputs("end\n", stdout);
        std::fflush(stdout);
    }

    std::string message_;
};

// Runs the cases of one program, reporting each.
int judge_in_this_process(const std::string& program, const check::Folder& folder)
{
    for (const check::HandIn& handin : folder.handins) {
        if (handin.program == program) {
            harness::use_runtime(handin.runtime == "ucrt"    ? harness::Runtime::ucrt
                                 : handin.runtime == "mingw" ? harness::Runtime::mingw
                                                             : harness::Runtime::glibc);
        }
    }
    std::string filter;
    const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
    for (int s = 0; s < tests.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *tests.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            const check::Labels labels = check::labels_of(info);
            if (labels.program == program && labels.group != "tables") {
                filter += std::string(filter.empty() ? "" : ":") + info.test_suite_name() + "." + info.name();
            }
        }
    }
    if (filter.empty()) {
        std::fputs("end\n", stdout);
        return 0;
    }
    GTEST_FLAG_SET(filter, filter);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new Reporter);
    // Its failures are in its report; its status says only that it reported.
    const int failed = RUN_ALL_TESTS();
    static_cast<void>(failed);
    return 0;
}

// What a test process reported, read back.
struct Report {
    std::vector<CaseResult> results;
    bool complete = false;
};

Report read_report(const std::string& out)
{
    Report report;
    for (const std::string& line : split(harness::plain_lines(out), '\n')) {
        if (line.starts_with("case\t")) {
            const std::vector<std::string> fields = split(line, '\t');
            if (fields.size() == 4) {
                report.results.push_back({.name = fields[3], .group = fields[1],
                                          .kind = fields[2] == "failed"    ? CaseResult::Kind::failed
                                                  : fields[2] == "skipped" ? CaseResult::Kind::skipped
                                                                           : CaseResult::Kind::passed,
                                          .message = ""});
            }
        } else if (line.starts_with("| ") && !report.results.empty()) {
            report.results.back().message += line.substr(2) + "\n";
        } else if (line == "end") {
            report.complete = true;
        }
    }
    return report;
}

// How a test process that did not report ended.
std::string how_it_ended(const harness::Outcome& run)
{
    std::string said = "its test process ended before it reported every case";
    if (run.timed_out) {
        said += ": it was still running after all its cases' time";
    } else if (run.status && *run.status > 128) {
        said += ": it was killed by signal " + std::to_string(*run.status - 128) +
                " (a program that kills its parent, or that runs the machine out of memory?)";
    } else if (run.status) {
        said += ", with status " + std::to_string(*run.status);
    }
    const std::string err = harness::plain_lines(run.err);
    if (!err.empty()) {
        said += "; it said: " + err.substr(0, err.find('\n'));
    }
    return said;
}

void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

int judge_folder()
{
    const check::Folder folder = check::read_folder(path_of(required_setting("CHECK_MANIFEST")));
    const std::filesystem::path results = path_of(required_setting("CHECK_RESULTS"));
    const std::vector<std::string> required = split(required_setting("CHECK_REQUIRED"), ',');
    for (const std::string& group : required) {
        if (std::find(check::groups().begin(), check::groups().end(), group) == check::groups().end()) {
            throw std::runtime_error("CHECK_REQUIRED names no group: " + group);
        }
    }
    std::filesystem::remove_all(results);
    std::filesystem::create_directories(results);

    // Every program at once, each in a test process of its own; a line as
    // each ends.
    std::vector<check::Verdict> verdicts(folder.handins.size());
    std::mutex printing;
    std::size_t width = 0;
    for (const check::HandIn& handin : folder.handins) {
        width = std::max(width, handin.program.size());
    }
    std::vector<std::thread> judging;
    std::exception_ptr failure;
    for (std::size_t i = 0; i < folder.handins.size(); ++i) {
        judging.emplace_back([&, i] {
            try {
                const check::HandIn& handin = folder.handins[i];
                Report report{.results = {}, .complete = true};
                std::string died;
                if (handin.state == "built") {
                    // All its cases' time, each a run at its deadline at worst.
                    const harness::Outcome run =
                        harness::run(harness::this_program(), {.args = {"--program=" + handin.program},
                                                               .time_limit = std::chrono::hours{1},
                                                               .harness_own = true});
                    report = read_report(run.out);
                    if (!report.complete || run.status != 0) {
                        report.complete = false;
                        died = how_it_ended(run);
                    }
                }
                verdicts[i] = check::judge(handin, report.results, report.complete, died, required);
                const std::lock_guard lock(printing);
                if (!verdicts[i].first_failure.empty()) {
                    std::printf("%s, its first failure: %s\n", handin.program.c_str(),
                                verdicts[i].first_failure.c_str());
                }
                std::printf("%s\n", check::summary_line(verdicts[i], width).c_str());
                std::fflush(stdout);
            } catch (...) {
                const std::lock_guard lock(printing);
                failure = std::current_exception();
            }
        });
    }
    for (std::thread& thread : judging) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }

    const std::string summary = check::summary(verdicts, folder, required);
    write_file(results / "summary.txt", summary);
    write_file(results / "results.csv", check::csv(verdicts));
    write_file(results / "failures.txt", check::failures_in_full(verdicts));
    std::printf("\n%sThe summary, results.csv and every failure in full (failures.txt) are in %s\n",
                summary.c_str(), results.string().c_str());
    const bool all_passed = std::all_of(verdicts.begin(), verdicts.end(), [](const check::Verdict& v) {
        return v.verdict == "passed" || v.verdict == "not handed in";
    });
    return all_passed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    try {
        if (argc == 2 && std::string_view(argv[1]).starts_with("--program=")) {
            const check::Folder folder = check::read_folder(path_of(required_setting("CHECK_MANIFEST")));
            return judge_in_this_process(std::string(argv[1]).substr(10), folder);
        }
        return judge_folder();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the check could not run: %s\n", error.what());
        return 2;
    }
}
