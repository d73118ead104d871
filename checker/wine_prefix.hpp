// The Wine prefix that a check of Windows programs on Linux makes once
// for its user and keeps: which recipe made it, as the file in it says,
// so that a prefix that an older check made another way is made again
// rather than kept for ever.
#pragma once

#include <string>
#include <string_view>

namespace check {

// How the prefix is made: bumped whenever that changes (the commands that
// make it, its drives, its registry, what the sandbox that makes it gives
// it), never by a build or a commit alone.
constexpr int wine_prefix_recipe = 2;

// What is written in a prefix made by this recipe, by check-hand-ins
// `version`.
std::string wine_prefix_stamp(std::string_view version);

// Whether a prefix whose stamp file holds `stamp` was made by this recipe
// and finished; else it is made again.
bool wine_prefix_is_current(std::string_view stamp);

} // namespace check
