// The check of a folder of hand-ins, or of a class's folder of them, all
// the test suites linked in one program. Run by CTest, it judges each
// program that the configure found, each in a test process of its own
// (this program again, with --program=NAME and, in a class, --student=NAME),
// so that one whose hand-in crashes, hangs or kills its parent still leaves
// a verdict: that program is "not judged". It prints a line as each program
// (in a class, each student) ends, then the summary (the class's table),
// writes the summary, the CSV and every failure in full to the results
// folder (a folder of each student's own in a class, and the class's table
// as CSV and Markdown), and ends with status 0 if every program handed in
// passed, 1 if any did not, 2 if there was nothing to judge.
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
using check::split;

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
            if (!line.empty()) {
                record += "| " + line + "\n";
            }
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

// One student's folder as the configure found it, and where their results go.
struct Student {
    std::string name; // empty for the one folder of a check that is no class's
    check::Folder folder;
    std::string program_dir;
    std::filesystem::path results;
};

// The students of the check: those of a class's manifest, or the one
// folder of a student's.
std::vector<Student> read_students(const std::filesystem::path& manifest, const std::filesystem::path& results)
{
    std::ifstream in(manifest, std::ios::binary);
    std::string first;
    if (!std::getline(in, first) || !first.starts_with("student\t")) {
        return {{"", check::read_folder(manifest), harness::setting("PROGRAM_DIR").value_or(""), results}};
    }
    std::vector<Student> students;
    for (std::string line = first; line != "end"; std::getline(in, line)) {
        const std::vector<std::string> fields = split(line, '\t');
        if (!in || fields.size() != 4 || fields[0] != "student") {
            throw std::runtime_error(manifest.string() + " is cut short or holds a line it should not: " + line);
        }
        students.push_back({fields[1], check::read_folder(path_of(fields[2])), fields[3], results / path_of(fields[1])});
    }
    return students;
}

// The verdicts of one student's programs, judged each in a test process of
// its own, at most `at_once` test processes at a time in all.
class Judging {
public:
    Judging(std::vector<Student> students, std::vector<std::string> required)
        : students_(std::move(students)), required_(std::move(required)), verdicts_(students_.size())
    {
        for (std::size_t s = 0; s < students_.size(); ++s) {
            verdicts_[s].resize(students_[s].folder.handins.size());
            left_.push_back(students_[s].folder.handins.size());
            for (std::size_t p = 0; p < students_[s].folder.handins.size(); ++p) {
                jobs_.push_back({s, p});
            }
        }
    }

    // Runs every job, `at_once` at a time.
    void run(unsigned at_once)
    {
        std::vector<std::thread> workers;
        for (unsigned w = 0; w < std::max(1U, at_once); ++w) {
            workers.emplace_back([this] { work(); });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

    const std::vector<Student>& students() const { return students_; }
    const std::vector<std::vector<check::Verdict>>& verdicts() const { return verdicts_; }

private:
    struct Job {
        std::size_t student;
        std::size_t program;
    };

    void work()
    {
        for (;;) {
            Job job{};
            {
                const std::lock_guard lock(mutex_);
                if (next_ == jobs_.size() || failure_) {
                    return;
                }
                job = jobs_[next_++];
            }
            try {
                judge(job);
            } catch (...) {
                const std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
            }
        }
    }

    void judge(const Job& job)
    {
        const Student& student = students_[job.student];
        const check::HandIn& handin = student.folder.handins[job.program];
        Report report{.results = {}, .complete = true};
        std::string died;
        if (handin.state == "built") {
            std::vector<std::string> args{"--program=" + handin.program};
            if (!student.name.empty()) {
                args.push_back("--student=" + student.name);
            }
            // All its cases' time, each a run at its deadline at worst.
            const harness::Outcome run = harness::run(
                harness::this_program(), {.args = args, .time_limit = std::chrono::hours{1}, .harness_own = true});
            report = read_report(run.out);
            if (!report.complete || run.status != 0) {
                report.complete = false;
                died = how_it_ended(run);
            }
        }
        check::Verdict verdict = check::judge(handin, report.results, report.complete, died, required_);
        const std::lock_guard lock(mutex_);
        verdicts_[job.student][job.program] = std::move(verdict);
        const check::Verdict& judged = verdicts_[job.student][job.program];
        if (student.name.empty()) {
            // One student: a line as each program ends.
            if (!judged.first_failure.empty()) {
                std::printf("%s, its first failure: %s\n", handin.program.c_str(), judged.first_failure.c_str());
            }
            std::printf("%s\n", check::summary_line(judged, program_width()).c_str());
        } else if (--left_[job.student] == 0) {
            // A class: a line as each student ends.
            ++students_done_;
            std::printf("%zu/%zu %s: %s\n", students_done_, students_.size(), student.name.c_str(),
                        check::in_a_line(verdicts_[job.student]).c_str());
        }
        std::fflush(stdout);
    }

    std::size_t program_width() const
    {
        std::size_t width = 0;
        for (const std::string& program : harness::built_programs()) {
            width = std::max(width, program.size());
        }
        return width;
    }

    std::vector<Student> students_;
    std::vector<std::string> required_;
    std::vector<std::vector<check::Verdict>> verdicts_;
    std::vector<std::size_t> left_;
    std::vector<Job> jobs_;
    std::size_t next_ = 0;
    std::size_t students_done_ = 0;
    std::mutex mutex_;
    std::exception_ptr failure_;
};

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

int judge_folder()
{
    const std::filesystem::path results = path_of(required_setting("CHECK_RESULTS"));
    std::vector<std::string> required = split(required_setting("CHECK_REQUIRED"), ',');
    std::erase(required, "");
    for (const std::string& group : required) {
        if (std::find(check::groups().begin(), check::groups().end(), group) == check::groups().end()) {
            throw std::runtime_error("CHECK_REQUIRED names no group: " + group);
        }
    }
    Judging judging(read_students(path_of(required_setting("CHECK_MANIFEST")), results), required);
    std::filesystem::remove_all(results);
    for (const Student& student : judging.students()) {
        std::filesystem::create_directories(student.results);
    }

    // Test processes at once: as many as the machine has cores, two at least
    // (most of a test process's time is the programs' start and its waits).
    judging.run(std::max(2U, std::thread::hardware_concurrency()));

    bool all_passed = true;
    for (std::size_t s = 0; s < judging.students().size(); ++s) {
        const Student& student = judging.students()[s];
        const std::vector<check::Verdict>& verdicts = judging.verdicts()[s];
        write_file(student.results / "summary.txt", check::summary(verdicts, student.folder, required));
        write_file(student.results / "results.csv", check::csv(verdicts));
        write_file(student.results / "failures.txt", check::failures_in_full(verdicts));
        all_passed = all_passed && std::all_of(verdicts.begin(), verdicts.end(), [](const check::Verdict& v) {
            return v.verdict == "passed" || v.verdict == "not handed in";
        });
    }
    if (judging.students().size() == 1 && judging.students()[0].name.empty()) {
        const std::string summary =
            check::summary(judging.verdicts()[0], judging.students()[0].folder, required);
        write_file(results / "results.md", check::class_markdown({"hand-ins"}, judging.verdicts()));
        std::printf("\n%sThe summary, results.csv and .md and every failure in full (failures.txt) are in %s\n",
                    summary.c_str(), utf8(results).c_str());
    } else {
        std::vector<std::string> names;
        for (const Student& student : judging.students()) {
            names.push_back(student.name);
        }
        const std::string table = check::class_table(names, judging.verdicts(), required);
        write_file(results / "summary.txt", table);
        write_file(results / "results.csv", check::class_csv(names, judging.verdicts()));
        write_file(results / "results.md", check::class_markdown(names, judging.verdicts()));
        std::printf("\n%sThe class's results.csv and results.md, and each student's own results (summary, "
                    "results.csv, failures.txt), are in %s\n",
                    table.c_str(), utf8(results).c_str());
    }
    return all_passed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    try {
        if (argc >= 2 && std::string_view(argv[1]).starts_with("--program=")) {
            const std::string student = argc == 3 && std::string_view(argv[2]).starts_with("--student=")
                                            ? std::string(argv[2]).substr(10)
                                            : "";
            for (const Student& one : read_students(path_of(required_setting("CHECK_MANIFEST")), {})) {
                if (one.name == student) {
                    harness::use_program_dir(one.program_dir);
                    return judge_in_this_process(std::string(argv[1]).substr(10), one.folder);
                }
            }
            throw std::runtime_error("no such student: " + student);
        }
        return judge_folder();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the check could not run: %s\n", error.what());
        return 2;
    }
}
