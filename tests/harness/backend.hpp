// What the two backends of the harness share: the build's settings and the
// command line of a program under test.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace harness::backend {

using Clock = std::chrono::steady_clock;

// How long one run of a program may take, set by the build.
constexpr std::chrono::seconds time_limit{PROGRAM_TIME_LIMIT};

// The launcher's words (if the build sets one), the program's path, then
// the arguments.
std::vector<std::string> command_line(std::string_view program, const std::vector<std::string>& args);

} // namespace harness::backend
