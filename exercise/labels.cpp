#include "labels.hpp"

#include "harness/program_run.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

namespace exercise {
namespace {

// Set by the build: the programs that it adds, separated by commas.
constexpr std::string_view build_programs = PROGRAM_NAMES;

// The group of each suite that is not a dialogue's.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> suite_groups{{
    {"PromptOnTerminal", "prompts"},
    {"InputLeftOpen", "prompts"},
    {"Arguments", "prompts"},
    {"PromptOnPipe", "flush"},
    {"FailedWrite", "errors"},
    {"FailedLastWrite", "errors"},
    {"FailedRead", "errors"},
    {"FailedReadAndWrite", "errors"},
    {"EveryBuiltProgram", "tables"},
}};

} // namespace

const std::vector<std::string>& program_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < build_programs.size();) {
            const std::size_t end = std::min(build_programs.find(',', at), build_programs.size());
            pieces.emplace_back(build_programs.substr(at, end - at));
            at = end + 1;
        }
        return pieces;
    }();
    return names;
}

const std::vector<Group>& groups()
{
    static const std::vector<Group> all{
        {"dialogue", "for each input, exactly the output that the exercise gives, nothing on standard error, status 0",
         true},
        {"prompts", "each prompt shown on a terminal before the wait; an end of its own once it has its numbers; "
                    "arguments ignored",
         true},
        {"flush", "each prompt shown before the wait on a pipe too (fflush after each prompt)", false},
        {"errors", "a failed read or write told on standard error, with status 1", false},
    };
    return all;
}

bool is_group(std::string_view name)
{
    return std::any_of(groups().begin(), groups().end(), [&](const Group& group) { return group.name == name; });
}

Labels labels_of(std::string_view suite_name, std::string_view name, std::string_view file)
{
    // "Inputs/ProductDialogue" and "WritesExactly.../TwoLines": the suite is
    // the last part of the first, the case's last part that of the second.
    const std::string_view suite = suite_name.substr(suite_name.rfind('/') + 1);
    const std::string_view last = name.substr(name.rfind('/') + 1);
    Labels labels{.program = "", .group = "dialogue"};
    for (const auto& [grouped, group] : suite_groups) {
        if (grouped == suite) {
            labels.group = group;
        }
    }
    std::size_t longest = 0;
    for (const std::string& candidate : program_names()) {
        const std::string id = harness::test_name(candidate);
        if ((last == id || last.starts_with(id + "_")) && id.size() > longest) {
            labels.program = candidate;
            longest = id.size();
        }
    }
    if (labels.program.empty()) {
        // The program that the case's file is named after: product.cpp.
        const std::string own = std::filesystem::path(file).stem().string();
        const auto& names = program_names();
        if (std::find(names.begin(), names.end(), own) != names.end()) {
            labels.program = own;
        }
    }
    return labels;
}

} // namespace exercise
