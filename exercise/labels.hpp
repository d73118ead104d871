// Which program of the exercise each case judges, and what its group asks:
// said here once, for CTest's labels, the check of their registration and
// the check of hand-ins alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace exercise {

// The programs of the exercise, as the build adds them, in its order.
const std::vector<std::string>& program_names();

// A group of cases: what it asks of a program, and whether it decides a
// hand-in's verdict unless a teacher says otherwise.
struct Group {
    std::string_view name;
    std::string_view asks;
    bool decides;
};

// The groups of a program's cases, in the order shown.
const std::vector<Group>& groups();

// Whether `name` is one of groups().
bool is_group(std::string_view name);

// The program that a case judges (empty for none) and its group: the
// program that its name names at the start of its last part, the longest
// such name ("...OnFullDevice/squared_wide_OnFullDevice" is squared-wide's),
// else the program its source file is named after (product.cpp); the
// group its suite's, "dialogue" for a suite of no other, and "tables" for
// the project's own tables, which judge no program.
struct Labels {
    std::string program;
    std::string group;
};
Labels labels_of(std::string_view suite, std::string_view name, std::string_view file);

} // namespace exercise
