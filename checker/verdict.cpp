#include "verdict.hpp"

#include "harness/program_run.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace check {

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(separator, at);
        pieces.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) {
            return pieces;
        }
        at = end + 1;
    }
}

namespace {

// Set by the build from tests/case-groups.txt: "Suite=group,...".
constexpr std::string_view case_groups = CASE_GROUPS;

std::string group_of_suite(std::string_view suite)
{
    for (const std::string& entry : split(case_groups, ',')) {
        const std::size_t equals = entry.find('=');
        if (entry.substr(0, equals) == suite) {
            return entry.substr(equals + 1);
        }
    }
    return "dialogue";
}

// The line of a failure that tells the difference: where the output first
// differs, else what the harness made of it ("the output is right, but
// ..."), else its first line.
std::string one_line(std::string_view message)
{
    std::string first;
    std::string told;
    for (const std::string& line : split(message, '\n')) {
        if (line.find("differs first at") != std::string::npos) {
            return line;
        }
        if (told.empty() && (line.starts_with("the ") || line.starts_with("its "))) {
            told = line;
        }
        if (first.empty() && !line.empty()) {
            first = line;
        }
    }
    return told.empty() ? first : told;
}

// What a failure says the program did, in a word or two, if it is one of
// the ends that a teacher looks for; else empty.
std::string what_it_did(std::string_view message)
{
    if (message.find("wrote more than") != std::string_view::npos) {
        return "endless output";
    }
    if (message.find("of processor time") != std::string_view::npos) {
        return "endless loop";
    }
    if (message.find("kept its output open") != std::string_view::npos) {
        return "left processes behind";
    }
    if (message.find("still running at the deadline") != std::string_view::npos) {
        return "still running at the deadline";
    }
    // "got: ... status 139": a signal's end, other than the deadline's kill.
    const std::size_t got = message.find("got:");
    const std::size_t status = message.find("status ", got == std::string_view::npos ? 0 : got);
    if (got != std::string_view::npos && status != std::string_view::npos) {
        const int code = std::atoi(std::string(message.substr(status + 7, 4)).c_str());
        if (code > 128 && code < 128 + 65) {
            return "crashed with signal " + std::to_string(code - 128);
        }
    }
    return "";
}

std::string counts_text(const Counts& counts)
{
    std::string text = std::to_string(counts.passed) + "/" + std::to_string(counts.passed + counts.failed);
    if (counts.skipped > 0) {
        text += " (" + std::to_string(counts.skipped) + " skipped)";
    }
    return text;
}

std::string csv_field(std::string_view text)
{
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

} // namespace

const std::vector<std::string>& groups()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> names{"dialogue"};
        for (const std::string& entry : split(case_groups, ',')) {
            const std::string group = entry.substr(entry.find('=') + 1);
            if (group != "tables" && std::find(names.begin(), names.end(), group) == names.end()) {
                names.push_back(group);
            }
        }
        return names;
    }();
    return all;
}

Labels labels_of(const testing::TestInfo& info)
{
    // "Inputs/ProductDialogue" and "WritesExactly.../TwoLines": the suite is
    // the last part of the first, the case's last part that of the second.
    const std::string suite_name = info.test_suite_name();
    const std::string suite = suite_name.substr(suite_name.rfind('/') + 1);
    const std::string name = info.name();
    const std::string last = name.substr(name.rfind('/') + 1);
    std::string program;
    for (const std::string& candidate : harness::built_programs()) {
        const std::string id = harness::test_name(candidate);
        if ((last == id || last.starts_with(id + "_")) && id.size() > harness::test_name(program).size()) {
            program = candidate;
        }
    }
    if (program.empty()) {
        // The program that the case's file is named after: product_test.cpp.
        const std::string file = std::filesystem::path(info.file()).filename().string();
        const std::string own = file.substr(0, file.find("_test."));
        const auto built = harness::built_programs();
        if (std::find(built.begin(), built.end(), own) != built.end()) {
            program = own;
        }
    }
    return {program, group_of_suite(suite)};
}

Folder read_folder(const std::filesystem::path& manifest)
{
    std::ifstream in(manifest, std::ios::binary);
    if (!in) {
        throw std::runtime_error("nothing to judge: " + manifest.string() +
                                 " is missing, so the last configure of the check failed or did not run");
    }
    Folder folder;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> fields = split(line, '\t');
        if (fields[0] == "ignored" && fields.size() == 2) {
            folder.ignored.push_back(fields[1]);
        } else if (fields[0] == "program" && fields.size() == 8) {
            folder.handins.push_back({fields[1], fields[2], fields[3], fields[4], std::stoi(fields[5]), fields[6], fields[7]});
        } else if (fields[0] == "end") {
            return folder;
        } else {
            throw std::runtime_error(manifest.string() + " holds a line it should not: " + line);
        }
    }
    throw std::runtime_error(manifest.string() + " is cut short: the configure did not finish it");
}

Verdict judge(const HandIn& handin, const std::vector<CaseResult>& results, bool reported, const std::string& died,
              const std::vector<std::string>& required)
{
    Verdict verdict{.handin = handin, .verdict = handin.state, .detail = "", .first_failure = "", .counts = {}, .failures = {}, .failed_groups = {}, .what_it_did = {}};
    if (handin.state != "built") {
        verdict.detail = handin.message;
        return verdict;
    }
    for (const CaseResult& result : results) {
        Counts& counts = verdict.counts[result.group];
        switch (result.kind) {
        case CaseResult::Kind::passed:
            ++counts.passed;
            break;
        case CaseResult::Kind::skipped:
            ++counts.skipped;
            break;
        case CaseResult::Kind::failed:
            ++counts.failed;
            verdict.failures.push_back(result);
            if (std::find(required.begin(), required.end(), result.group) != required.end() &&
                verdict.first_failure.empty()) {
                verdict.first_failure = result.name + "\n" + result.message;
                verdict.detail = result.name + ": " + one_line(result.message);
                verdict.what_it_did = what_it_did(result.message);
            }
            break;
        }
    }
    for (const std::string& group : required) {
        if (const auto found = verdict.counts.find(group); found != verdict.counts.end() && found->second.failed > 0) {
            verdict.failed_groups.push_back(group);
        }
    }
    if (!reported) {
        verdict.verdict = "not judged";
        verdict.detail = died;
    } else if (!verdict.failed_groups.empty()) {
        verdict.verdict = "failed";
    } else {
        verdict.verdict = "passed";
    }
    return verdict;
}

std::string summary_line(const Verdict& verdict, std::size_t width)
{
    std::string line = verdict.handin.program;
    line.resize(std::max(width, line.size()), ' ');
    std::string said = verdict.verdict;
    if (verdict.verdict == "failed") {
        for (std::size_t i = 0; i < verdict.failed_groups.size(); ++i) {
            said += (i == 0 ? ": " : ", ") + verdict.failed_groups[i];
        }
        if (!verdict.what_it_did.empty()) {
            said += ", " + verdict.what_it_did;
        }
    }
    line += "  " + said;
    if (verdict.verdict == "passed" || verdict.verdict == "failed" || verdict.verdict == "not judged") {
        std::string counts;
        for (const std::string& group : groups()) {
            const auto found = verdict.counts.find(group);
            if (found != verdict.counts.end()) {
                counts += (counts.empty() ? "" : ", ") + group + " " + counts_text(found->second);
            }
        }
        if (!counts.empty()) {
            line += " (" + counts + ")";
        }
    }
    if (!verdict.handin.file.empty()) {
        line += "  " + verdict.handin.file;
    }
    if (!verdict.handin.note.empty()) {
        line += " (" + verdict.handin.note + ")";
    }
    if (verdict.handin.warnings > 0) {
        line += ", " + std::to_string(verdict.handin.warnings) +
                (verdict.handin.warnings == 1 ? " warning" : " warnings");
        if (verdict.handin.state == "built") {
            line += ": " + verdict.handin.message;
        }
    }
    if (verdict.verdict == "does not compile" || verdict.verdict == "not judged") {
        line += "\n" + std::string(width + 2, ' ') + verdict.detail;
    }
    return line;
}

std::string summary(const std::vector<Verdict>& verdicts, const Folder& folder, const std::vector<std::string>& required)
{
    std::size_t width = 0;
    for (const Verdict& verdict : verdicts) {
        width = std::max(width, verdict.handin.program.size());
    }
    std::string text;
    std::map<std::string, int> totals;
    for (const Verdict& verdict : verdicts) {
        text += summary_line(verdict, width) + "\n";
        ++totals[verdict.verdict];
    }
    for (const std::string& file : folder.ignored) {
        text += "Ignored: " + file + "\n";
    }
    std::string decide;
    std::string advice;
    for (const std::string& group : groups()) {
        std::string& into = std::find(required.begin(), required.end(), group) != required.end() ? decide : advice;
        into += (into.empty() ? "" : ", ") + group;
    }
    text += "Decided by: " + decide + (advice.empty() ? "" : "; advice only: " + advice) + "\n";
    std::string in_all;
    for (const char* verdict : {"passed", "failed", "does not compile", "not judged", "not handed in"}) {
        in_all += std::string(in_all.empty() ? "" : ", ") + std::to_string(totals[verdict]) + " " + verdict;
    }
    return text + "In all: " + in_all + ".\n";
}

std::string csv(const std::vector<Verdict>& verdicts)
{
    std::string text = "program,file,verdict,warnings,detail,note";
    for (const std::string& group : groups()) {
        text += ',';
        text += group;
    }
    text += "\n";
    for (const Verdict& verdict : verdicts) {
        text += csv_field(verdict.handin.program) + "," + csv_field(verdict.handin.file) + "," +
                csv_field(verdict.verdict) + "," + std::to_string(verdict.handin.warnings) + "," +
                csv_field(verdict.detail) + "," + csv_field(verdict.handin.note);
        for (const std::string& group : groups()) {
            const auto found = verdict.counts.find(group);
            text += ',';
            if (found != verdict.counts.end()) {
                text += counts_text(found->second);
            }
        }
        text += "\n";
    }
    return text;
}

std::string failures_in_full(const std::vector<Verdict>& verdicts)
{
    std::string text;
    for (const Verdict& verdict : verdicts) {
        if (verdict.verdict == "does not compile" || verdict.verdict == "not judged") {
            text += verdict.handin.program + ": " + verdict.verdict + "\n" + verdict.detail + "\n\n";
        }
        for (const CaseResult& failure : verdict.failures) {
            text += verdict.handin.program + ", " + failure.group + ": " + failure.name + "\n" + failure.message + "\n";
        }
    }
    return text;
}

namespace {

constexpr const char* verdict_words[] = {"passed", "failed", "does not compile", "not judged", "not handed in"};

std::string counted(const std::map<std::string, int>& totals)
{
    std::string text;
    for (const char* word : verdict_words) {
        if (const auto found = totals.find(word); found != totals.end() && found->second > 0) {
            text += text.empty() ? "" : ", ";
            text += std::to_string(found->second);
            text += ' ';
            text += word;
        }
    }
    return text.empty() ? "nothing" : text;
}

} // namespace

std::string in_a_line(const std::vector<Verdict>& verdicts)
{
    std::map<std::string, int> totals;
    for (const Verdict& verdict : verdicts) {
        ++totals[verdict.verdict];
    }
    return counted(totals);
}

std::string cell(const Verdict& verdict)
{
    std::string text = verdict.verdict;
    for (std::size_t i = 0; i < verdict.failed_groups.size(); ++i) {
        text += i == 0 ? ": " : "+";
        text += verdict.failed_groups[i];
    }
    return text;
}

std::string class_table(const std::vector<std::string>& students, const std::vector<std::vector<Verdict>>& verdicts,
                        const std::vector<std::string>& required)
{
    const std::vector<std::string> programs = harness::built_programs();
    std::vector<std::vector<std::string>> rows{{"student"}};
    rows[0].insert(rows[0].end(), programs.begin(), programs.end());
    std::map<std::string, int> totals;
    int all_passed = 0;
    for (std::size_t s = 0; s < students.size(); ++s) {
        std::vector<std::string> row{students[s]};
        bool passed = true;
        for (const Verdict& verdict : verdicts[s]) {
            row.push_back(cell(verdict));
            ++totals[verdict.verdict];
            passed = passed && verdict.verdict == "passed";
        }
        all_passed += passed ? 1 : 0;
        rows.push_back(row);
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            std::string field = row[c];
            if (c + 1 < row.size()) {
                field.resize(widths[c], ' ');
                field += "  ";
            }
            line += field;
        }
        text += line + "\n";
    }
    std::string decide;
    for (const std::string& group : required) {
        decide += decide.empty() ? "" : ", ";
        decide += group;
    }
    return text + "Decided by: " + decide + "\nIn all: " + counted(totals) + "; " + std::to_string(all_passed) +
           " of " + std::to_string(students.size()) + " students passed every program.\n";
}

std::string class_markdown(const std::vector<std::string>& students,
                           const std::vector<std::vector<Verdict>>& verdicts)
{
    const std::vector<std::string> programs = harness::built_programs();
    std::string text = "| student |";
    std::string rule = "|---|";
    for (const std::string& program : programs) {
        text += " `" + program + "` |";
        rule += "---|";
    }
    text += "\n" + rule + "\n";
    std::map<std::string, int> totals;
    for (std::size_t s = 0; s < students.size(); ++s) {
        text += "| " + students[s] + " |";
        for (const Verdict& verdict : verdicts[s]) {
            text += ' ';
            text += cell(verdict);
            text += " |";
            ++totals[verdict.verdict];
        }
        text += "\n";
    }
    return text + "\nIn all: " + counted(totals) + ".\n";
}

std::string class_csv(const std::vector<std::string>& students, const std::vector<std::vector<Verdict>>& verdicts)
{
    std::string text;
    for (std::size_t s = 0; s < students.size(); ++s) {
        const std::string rows = csv(verdicts[s]);
        std::size_t at = rows.find('\n') + 1;
        if (s == 0) {
            text += "student," + rows.substr(0, at);
        }
        while (at < rows.size()) {
            const std::size_t end = rows.find('\n', at) + 1;
            text += csv_field(students[s]) + "," + rows.substr(at, end - at);
            at = end;
        }
    }
    return text;
}

} // namespace check
