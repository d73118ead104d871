// The main of every test executable here. It runs its cases in the build's
// own settings (build_settings.hpp, which the build writes): this build's
// programs, behind the launcher it sets, held to its bounds, unconfined as
// read code may run; the harness's own tests confine a run where they ask.
// With --list-labels it lists each case with its labels instead, a line
// each, "Suite.Case<TAB>label;label", for CTest: an exercise's case the
// program it judges and its group; any other the executable's one label.
#include "build_settings.hpp"
#include "exercise/labels.hpp"
#include "exercise/setting.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

void list_labels()
{
    const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
    for (int s = 0; s < tests.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *tests.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            std::string labels = TEST_LABEL;
            if (labels.empty()) {
                const exercise::Labels of = exercise::labels_of(info.test_suite_name(), info.name(), info.file());
                labels = of.program.empty() ? of.group : of.program + ";" + of.group;
            }
            std::printf("%s.%s\t%s\n", info.test_suite_name(), info.name(), labels.c_str());
        }
    }
}

exercise::Setting build_setting()
{
    exercise::Setting setting;
    harness::Context& context = setting.context;
    context.program_dir = build::program_dir;
    context.runtime = build::runtime;
    for (std::string_view words = build::launcher; !words.empty();) {
        const std::size_t end = std::min(words.find('|'), words.size());
        context.launcher.emplace_back(words.substr(0, end));
        words.remove_prefix(std::min(end + 1, words.size()));
    }
    context.time_limit = std::chrono::seconds{build::time_limit};
    context.bounds = {.output = build::output_limit,
                      .processor = std::chrono::seconds{build::cpu_limit},
                      .memory = build::memory_limit << 20,
                      .processes = build::process_limit};
    context.confinement.bwrap = build::bwrap;
    context.confinement.limiter = build::limiter;
    return setting;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc == 2 && std::string_view(argv[1]) == "--list-labels") {
        list_labels();
        return 0;
    }
    exercise::set(build_setting());
    return RUN_ALL_TESTS();
}
