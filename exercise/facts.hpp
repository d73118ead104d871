// What each program shows and reads, stated once for every test: its
// prompts, a typical input (one answer to each prompt), what it writes
// after its prompts for that input, and what it writes after them when no
// number can be read. A prompt fixed here is fixed in every test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "harness/program_run.hpp"
#include "labels.hpp"
#include "setting.hpp"

namespace facts {

struct Program {
    const char* name;
    std::vector<const char*> prompts; // in order, each shown before its read
    std::vector<const char*> answers; // one line for each prompt
    const char* result;               // what follows the prompts for those answers
    const char* unread_result;        // what follows them with nothing read; nullptr: it reads nothing

    // All its prompts, as they run together on a pipe.
    std::string prompts_text() const
    {
        std::string text;
        for (const char* prompt : prompts) {
            text += prompt;
        }
        return text;
    }
    // The typical input, all its answers.
    std::string input() const
    {
        std::string text;
        for (const char* answer : answers) {
            text += answer;
        }
        return text;
    }
    std::string output() const { return prompts_text() + result; }
    std::string unread_output() const { return prompts_text() + unread_result; }
    bool reads() const { return unread_result != nullptr; }
};

inline const std::vector<Program>& programs()
{
    static const std::vector<Program> every = {
        {"product",
         {"enter the value of num1\t", "enter the value of num2\t"},
         {"6\n", "7\n"},
         "result=42\n",
         "result=0\n"},
        {"squared",
         {"enter the number\t"},
         {"5\n"},
         "The number it's square\n  5          25\n",
         "The number it's square\n  0          0\n"},
        {"squared-wide",
         {"enter the number\t"},
         {"5\n"},
         "The number   &     it's square\n  5               25\n",
         "The number   &     it's square\n  0               0\n"},
        {"fahrenheit",
         {"enter the celsius degree"},
         {"100\n"},
         "Fahrenheit: 212.000000   Celsius: 100.000000\n",
         "Fahrenheit: 32.000000   Celsius: 0.000000\n"},
        {"fahrenheit-short",
         {"enter the celsius degree"},
         {"100\n"},
         "Fahrenheit: 212.000   Celsius: 100.000\n",
         "Fahrenheit: 32.000   Celsius: 0.000\n"},
        {"circle",
         {"enter the radius"},
         {"1\n"},
         "raduis= 1.000000 cm\nArea = 3.141590 square cm\nCircumference = 6.283180 cm\n",
         "raduis= 0.000000 cm\nArea = 0.000000 square cm\nCircumference = 0.000000 cm\n"},
        {"circle-short",
         {"enter the radius"},
         {"1\n"},
         "raduis=  1.00 cm\nArea = 3.141590 square cm\nCircumference = 6.283180 cm\n",
         "raduis=  0.00 cm\nArea = 0.000000 square cm\nCircumference = 0.000000 cm\n"},
        {"greeting", {}, {}, "Welcome to our class\nsem182", nullptr},
    };
    return every;
}

// The facts of the program named so; none is an error of the tests' own.
inline const Program& program(std::string_view name)
{
    const auto& every = programs();
    const auto found = std::find_if(every.begin(), every.end(), [&](const Program& p) { return p.name == name; });
    if (found == every.end()) {
        throw std::logic_error("no facts for " + std::string(name));
    }
    return *found;
}

inline void PrintTo(const Program& program, std::ostream* os)
{
    *os << program.name;
}

// A table's case as CTest's list shows it: by its input.
template <typename Case>
void print_input(const Case& c, std::ostream* os)
{
    *os << testing::PrintToString(std::string(c.input));
}

// A case named by its row's name, in CTest's list and GoogleTest's.
inline constexpr auto by_name = [](const auto& tested) { return std::string(tested.param.name); };

// A case of two programs' table, named by the program and the row.
template <typename Layout, typename Case>
std::string program_and_case_name(const testing::TestParamInfo<std::tuple<Layout, Case>>& info)
{
    return harness::test_name(std::get<Layout>(info.param).program) + "_" + std::get<Case>(info.param).name;
}

} // namespace facts
