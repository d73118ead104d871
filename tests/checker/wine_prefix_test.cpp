// Whether a Wine prefix kept from an earlier check is kept or made again,
// by what its stamp file says.
#include "checker/wine_prefix.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Stamp {
    const char* name;
    std::string text;
    bool kept;
};

void PrintTo(const Stamp& stamp, std::ostream* os)
{
    *os << stamp.name;
}

const Stamp stamps[] = {
    {"ThisRecipe", "recipe 2\nmade by check-hand-ins 1.0.0+977f0e51f8c0\n", true},
    {"ThisRecipeByAnotherBuild", "recipe 2\nmade by check-hand-ins 0.9.0\n", true},
    {"BeforeRecipesWereWritten", "made by check-hand-ins 1.0.0+977f0e51f8c0\n", false},
    {"AnOlderRecipe", "recipe 1\nmade by check-hand-ins 1.0.0\n", false},
    {"ALaterRecipe", "recipe 3\nmade by check-hand-ins 1.1.0\n", false},
    {"ARecipeWhoseNumberStartsAlike", "recipe 21\nmade by check-hand-ins 1.1.0\n", false},
    {"CutShort", "recipe 2", false},
    {"Empty", "", false},
};

class WinePrefixStamp : public testing::TestWithParam<Stamp> {};

TEST_P(WinePrefixStamp, KeepsAPrefixOfThisRecipeAlone)
{
    EXPECT_EQ(check::wine_prefix_is_current(GetParam().text), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Checker, WinePrefixStamp, testing::ValuesIn(stamps),
                         [](const testing::TestParamInfo<Stamp>& stamp) { return std::string(stamp.param.name); });

// What a prefix made now says: this recipe first, then which check made it.
TEST(WinePrefixStamp, SaysItsRecipeThenTheCheckThatMadeIt)
{
    EXPECT_EQ(check::wine_prefix_stamp("1.0.0+abc"), "recipe 2\nmade by check-hand-ins 1.0.0+abc\n");
    EXPECT_TRUE(check::wine_prefix_is_current(check::wine_prefix_stamp("1.0.0+abc")));
}

} // namespace
