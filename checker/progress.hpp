// How a check goes while it runs: the order in which its test processes
// start, and the line that a terminal shows of it, rewritten in place.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace check {

// A check's work as the order sees it: whose it is, whether it builds a
// program (its compile) or runs some of its cases (a test process), and
// what those cases cost.
struct Weighed {
    std::size_t student;
    int cost;
    bool builds = false;
};

// Whether work `a` starts before `b`, of all that is ready: student by
// student, each one's builds first, then their test processes, the
// costliest first. Students then end one after another, while the threads
// stay busy with the next ones' work, a slow student holds only the threads
// of their own shares, and a student's runs start as soon as their
// programs are built, while later students' compiles go on.
bool starts_before(const Weighed& a, const Weighed& b);

// What is done and what runs, for the terminal's line.
class Progress {
public:
    using Clock = std::chrono::steady_clock;

    // `students` is 0 for one student's check, which counts no students.
    Progress(std::size_t students, std::size_t cases) : students_(students), cases_(cases) {}

    void started(std::size_t process, std::string whose, Clock::time_point at);
    void ended(std::size_t process, std::size_t cases);
    void student_done() { ++students_done_; }
    // Cases that will not run: their program was not built.
    void dropped(std::size_t cases) { cases_ -= std::min(cases, cases_); }

    // "12/32 students, 340/1210 cases; running longest: bob's squared,
    // 14 s", cut to `columns`.
    std::string line(Clock::time_point now, std::size_t columns) const;

private:
    struct Running {
        std::string whose;
        Clock::time_point since;
    };
    std::size_t students_;
    std::size_t cases_;
    std::size_t students_done_ = 0;
    std::size_t cases_done_ = 0;
    std::map<std::size_t, Running> running_;
};

// `text` (UTF-8, shown) cut to `columns` as a terminal shows it.
std::string fitted(const std::string& text, std::size_t columns);

} // namespace check
