#include "judge.hpp"

#include "exercise/expect.hpp"
#include "exercise/labels.hpp"
#include "exercise/setting.hpp"
#include "harness/sandbox.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <stdexcept>

namespace check {
namespace {

// The suites whose cases hold a dialogue, which costs more than a run.
bool holds_a_dialogue(std::string_view suite)
{
    for (const char* dialogue : {"PromptOnTerminal", "PromptOnPipe", "InputLeftOpen", "OnTerminal"}) {
        if (suite.find(dialogue) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// The last line of a test process's report, once every case has run.
constexpr std::string_view end_line = "end";

// The line of a case asked that this build does not hold, before its name.
constexpr std::string_view absent_mark = "absent\t";

// The lines of a test process's report, each without the carriage return
// that a Windows test process's line ends hold.
std::vector<std::string> report_lines(std::string_view text)
{
    std::vector<std::string> lines = split(text, '\n');
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
    }
    return lines;
}

// A case line of a report, read: none if it is no well-formed one.
std::optional<CaseResult> case_line(const std::string& line)
{
    const std::vector<std::string> fields = split(line, '\t');
    if (fields.size() != 5 || fields[0] != "case" || fields[1].empty() || fields[3].empty() || fields[4].empty()) {
        return std::nullopt;
    }
    CaseResult result{.name = fields[4], .group = fields[1], .kind = CaseResult::Kind::passed,
                      .ended = fields[3] == "-" ? "" : fields[3], .message = ""};
    if (fields[2] == "failed") {
        result.kind = CaseResult::Kind::failed;
    } else if (fields[2] == "skipped") {
        result.kind = CaseResult::Kind::skipped;
    } else if (fields[2] != "passed") {
        return std::nullopt;
    }
    return result;
}

std::string runtime_word(harness::Runtime runtime)
{
    return runtime == harness::Runtime::ucrt ? "ucrt" : runtime == harness::Runtime::mingw ? "mingw" : "glibc";
}

// Written whole to the standard output, a byte that would end a C string
// included, and flushed, for the checker to read as it comes.
void write_out(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// A test process's report on its standard output, as read_report() reads it.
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
        CaseResult reported{.name = std::string(info.test_suite_name()) + "." + info.name(),
                            .group = exercise::labels_of(info.test_suite_name(), info.name(), info.file()).group,
                            .kind = result.Failed()    ? CaseResult::Kind::failed
                                    : result.Skipped() ? CaseResult::Kind::skipped
                                                       : CaseResult::Kind::passed,
                            .ended = "",
                            .message = message_};
        for (int i = 0; i < result.test_property_count(); ++i) {
            if (std::string_view(result.GetTestProperty(i).key()) == exercise::ending_property) {
                reported.ended = result.GetTestProperty(i).value();
            }
        }
        message_.clear();
        write_out(case_record(reported));
    }
    void OnTestProgramEnd(const testing::UnitTest&) override { write_out(std::string(end_line) + "\n"); }

    std::string message_;
};

std::string joined(const std::vector<std::string>& pieces, char between)
{
    std::string text;
    for (const std::string& piece : pieces) {
        text += (text.empty() ? "" : std::string(1, between)) + piece;
    }
    return text;
}

// The names of every case of this build.
std::set<std::string> case_names()
{
    std::set<std::string> names;
    const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
    for (int s = 0; s < tests.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *tests.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            names.insert(std::string(suite.name()) + "." + suite.GetTestInfo(t)->name());
        }
    }
    return names;
}

} // namespace

std::vector<Case> cases_of(const std::string& program)
{
    std::vector<Case> cases;
    const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
    for (int s = 0; s < tests.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *tests.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            const exercise::Labels labels = exercise::labels_of(info.test_suite_name(), info.name(), info.file());
            if (labels.program == program && labels.group != "tables") {
                const std::string name = std::string(info.test_suite_name()) + "." + info.name();
                cases.push_back({name, holds_a_dialogue(name) ? 3 : 1});
            }
        }
    }
    return cases;
}

JudgeCall judge_call(const std::vector<std::string>& args)
{
    JudgeCall call;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string word = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw std::runtime_error("a test process's " + word + " without its value");
            }
            return args[++i];
        };
        if (word == "--judge") {
        } else if (word == "--program") {
            call.program = value();
        } else if (word == "--folder") {
            call.folder = value();
        } else if (word == "--runtime") {
            const std::string runtime = value();
            call.runtime = runtime == "ucrt"    ? harness::Runtime::ucrt
                           : runtime == "mingw" ? harness::Runtime::mingw
                                                : harness::Runtime::glibc;
        } else if (word == "--time-limit") {
            call.time_limit = std::chrono::seconds{std::stoul(value())};
        } else if (word == "--cases") {
            const std::string cases = value();
            call.cases = cases.empty() ? std::vector<std::string>{} : split(cases, ':');
        } else if (word == "--confined") {
            call.confinement.on = true;
        } else if (word == "--bwrap") {
            call.confinement.bwrap = value();
        } else if (word == "--limiter") {
            call.confinement.limiter = value();
        } else if (word == "--user") {
            call.confinement.user = static_cast<unsigned>(std::stoul(value()));
        } else if (word == "--scratch-under") {
            call.confinement.scratch_under = value();
        } else if (word == "--cgroup") {
            call.confinement.cgroups.push_back(value());
        } else if (word == "--program-reachable") {
            call.confinement.program_reachable = true;
        } else if (word == "--sandbox-socket") {
            call.confinement.sandbox_socket = std::stoi(value());
        } else if (word == "--wine") {
            harness::Wine wine;
            wine.loader = value();
            wine.server = value();
            wine.prefix = value();
            wine.console_host = value();
            call.wine = wine;
        } else {
            throw std::runtime_error("a test process's word that is none: " + word);
        }
    }
    return call;
}

std::vector<std::string> judge_words(const JudgeCall& call)
{
    std::vector<std::string> words{"--judge", "--program", call.program, "--folder", call.folder, "--runtime",
                                   runtime_word(call.runtime), "--time-limit",
                                   std::to_string(call.time_limit.count()), "--cases", joined(call.cases, ':')};
    if (call.confinement.on) {
        words.insert(words.end(), {"--confined", "--bwrap", call.confinement.bwrap, "--limiter",
                                   call.confinement.limiter, "--user", std::to_string(call.confinement.user)});
        if (!call.confinement.scratch_under.empty()) {
            words.insert(words.end(), {"--scratch-under", call.confinement.scratch_under});
        }
        for (const std::string& folder : call.confinement.cgroups) {
            words.insert(words.end(), {"--cgroup", folder});
        }
        if (call.confinement.program_reachable) {
            words.push_back("--program-reachable");
        }
        if (call.confinement.sandbox_socket >= 0) {
            words.insert(words.end(), {"--sandbox-socket", std::to_string(call.confinement.sandbox_socket)});
        }
    }
    if (call.wine) {
        words.insert(words.end(),
                     {"--wine", call.wine->loader, call.wine->server, call.wine->prefix, call.wine->console_host});
    }
    return words;
}

int judge_main(const std::vector<std::string>& args, char* program)
{
    JudgeCall call = judge_call(args);
    exercise::Setting setting;
    setting.handins = true;
    setting.context.program_dir = call.folder;
    setting.context.runtime = call.runtime;
    setting.context.time_limit = call.time_limit;
    setting.context.confinement = call.confinement;
    if (call.wine) {
        setting.context.wine = call.wine;
        setting.context.confinement = harness::sandbox::wine_run_confinement(call.confinement, *call.wine, call.folder);
    }
    exercise::set(setting);
    int no_arguments = 1;
    char* only_its_name[] = {program, nullptr};
    testing::InitGoogleTest(&no_arguments, only_its_name);
    // The checker asks the cases of its own build; a Windows build of this
    // program, or this one for Windows programs under Wine, lacks those
    // that its platform cannot make (a terminal closed under the program):
    // each is said to be absent, so that the report still accounts for
    // every case asked, and the others run.
    const std::set<std::string> held = case_names();
    std::vector<std::string> cases;
    for (const std::string& name : call.cases) {
        if (held.contains(name)) {
            cases.push_back(name);
        } else {
            write_out(std::string(absent_mark) + name + "\n");
        }
    }
    call.cases = cases;
    if (call.cases.empty()) {
        write_out(std::string(end_line) + "\n");
        return 0;
    }
    GTEST_FLAG_SET(filter, joined(call.cases, ':'));
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new Reporter);
    // Its failures are in its report; its status says only that it reported.
    const int failed = RUN_ALL_TESTS();
    static_cast<void>(failed);
    return 0;
}

std::string case_record(const CaseResult& result)
{
    const char* kind = result.kind == CaseResult::Kind::failed    ? "failed"
                       : result.kind == CaseResult::Kind::skipped ? "skipped"
                                                                  : "passed";
    std::string record = "case\t" + result.group + "\t" + kind + "\t" + (result.ended.empty() ? "-" : result.ended) +
                         "\t" + result.name + "\n";
    for (const std::string& line : split(result.message, '\n')) {
        if (!line.empty()) {
            record += "| " + line + "\n";
        }
    }
    return record;
}

Report read_report(const harness::Outcome& run, const std::vector<std::string>& asked)
{
    Report report;
    // The first way in which the report is not one result for each case
    // asked; it is read on, for what the teacher may see of it.
    std::string fault;
    const auto found = [&](std::string why) {
        if (fault.empty()) {
            fault = std::move(why);
        }
    };
    std::set<std::string> reported;
    // Whether a case's line may count: asked, and not yet reported.
    const auto counts = [&](const std::string& name) {
        if (std::find(asked.begin(), asked.end(), name) == asked.end()) {
            found("its report is not one result for each case: one of " + name + ", not asked");
            return false;
        }
        if (!reported.insert(name).second) {
            found("its report is not one result for each case: two of " + name);
            return false;
        }
        return true;
    };
    bool ended = false;
    bool any_case = false;
    bool kept = false; // the last case line's result, which its message lines follow
    for (const std::string& line : report_lines(run.out)) {
        if (line.empty()) {
            continue;
        }
        if (ended) {
            found("its report goes on after its end");
        }
        if (line == end_line) {
            ended = true;
        } else if (line.starts_with("| ")) {
            if (!any_case) {
                found("its report holds a message before any case");
            } else if (kept) {
                report.results.back().message += line.substr(2) + "\n";
            }
        } else if (const std::optional<CaseResult> result = case_line(line)) {
            any_case = true;
            kept = counts(result->name);
            if (kept) {
                report.results.push_back(*result);
            }
        } else if (line.starts_with(absent_mark)) {
            // Accounted for, with no result to count.
            any_case = true;
            kept = false;
            counts(line.substr(absent_mark.size()));
        } else {
            any_case = true;
            kept = false;
            found("its report holds a line that is none of a report's: " + line.substr(0, 80));
        }
    }
    for (const std::string& name : asked) {
        if (!reported.contains(name)) {
            found(reported.empty() ? "its report holds no result"
                                   : "its report is not one result for each case: none of " + name);
        }
    }
    if (run.timed_out || run.status != 0 || !ended) {
        std::string err = run.err;
        err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
        report.died = Died{.timed_out = run.timed_out, .status = run.status, .said = err.substr(0, err.find('\n')), .refused = false,
                           .too_slow = false};
    } else if (!fault.empty()) {
        report.died = Died{.timed_out = false, .status = std::nullopt, .said = fault, .refused = true, .too_slow = false};
    }
    return report;
}

std::chrono::milliseconds longest(std::size_t cases, std::chrono::seconds time_limit)
{
    return std::chrono::milliseconds{std::chrono::duration_cast<std::chrono::milliseconds>(2 * time_limit).count() *
                                         static_cast<long long>(std::max<std::size_t>(cases, 1)) +
                                     60000};
}

} // namespace check
