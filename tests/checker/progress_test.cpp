// How a check goes while it runs: the order its test processes start in,
// and the line its terminal shows.
#include "checker/progress.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Student by student, so that each ends before the next ones; each one's
// builds first, so that their runs start soon, then their costliest share,
// so that they end soon after they start.
TEST(Progress, StartsStudentByStudentTheirBuildsFirstThenTheCostliestShare)
{
    std::vector<check::Weighed> work{{0, 1}, {1, 3}, {0, 3}, {1, 2}, {0, 2}, {2, 1}, {1, 3}, {1, 0, true}, {2, 0, true}};
    std::stable_sort(work.begin(), work.end(), check::starts_before);
    const std::vector<std::pair<std::size_t, int>> order{{0, 3}, {0, 2}, {0, 1}, {1, 0}, {1, 3},
                                                         {1, 3}, {1, 2}, {2, 0}, {2, 1}};
    std::vector<std::pair<std::size_t, int>> taken;
    for (const check::Weighed& one : work) {
        taken.emplace_back(one.student, one.cost);
    }
    EXPECT_EQ(taken, order);
    EXPECT_TRUE(work[3].builds && work[7].builds);
}

TEST(Progress, SaysWhatIsDoneAndWhatRunsLongest)
{
    const check::Progress::Clock::time_point start{};
    check::Progress class_check(32, 1210);
    EXPECT_EQ(class_check.line(start, 100), "0/32 students, 0/1210 cases");
    class_check.started(7, "bob's squared", start);
    class_check.started(3, "alice's circle", start + 2s);
    class_check.started(9, "chloe's product", start + 5s);
    EXPECT_EQ(class_check.line(start + 14s, 100), "0/32 students, 0/1210 cases; running longest: bob's squared, 14 s");
    class_check.ended(7, 3);
    class_check.student_done();
    EXPECT_EQ(class_check.line(start + 15s, 100), "1/32 students, 3/1210 cases; running longest: alice's circle, 13 s");
    EXPECT_EQ(class_check.line(start + 15s, 30), "1/32 students, 3/1210 cases; r");

    check::Progress one_student(0, 150);
    one_student.started(0, "greeting", start);
    EXPECT_EQ(one_student.line(start + 1500ms, 100), "0/150 cases; running longest: greeting, 1 s");
}

// A line that would wrap cannot be drawn again over itself.
TEST(Progress, FitsItsTerminalByColumnsNotBytes)
{
    EXPECT_EQ(check::fitted("zo\xc3\xab's circle", 4), "zo\xc3\xab'");
    EXPECT_EQ(check::fitted("\xe5\xad\xa6\xe7\x94\x9f's circle", 3), "\xe5\xad\xa6");
    EXPECT_EQ(check::fitted("product", 20), "product");
}

} // namespace
