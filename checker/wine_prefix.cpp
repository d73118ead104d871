#include "wine_prefix.hpp"

namespace check {
namespace {

std::string recipe_line()
{
    return "recipe " + std::to_string(wine_prefix_recipe) + "\n";
}

} // namespace

std::string wine_prefix_stamp(std::string_view version)
{
    return recipe_line() + "made by check-hand-ins " + std::string(version) + "\n";
}

bool wine_prefix_is_current(std::string_view stamp)
{
    // Its first line whole: one cut short was never finished.
    return stamp.starts_with(recipe_line());
}

} // namespace check
