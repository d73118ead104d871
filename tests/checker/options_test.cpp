// A re-check of some students of a class, read from its command line: the
// settings that the class was judged by are taken where none are named, a
// setting named otherwise is refused, and --only picks the programs of
// theirs to check again among the class's.
#include "checker/options.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The class's last results, as results.json holds them: judged with
// flush deciding, a score for product, 10 s a run and 60 s a program,
// for Linux; bob and chloe in it.
check::CheckResult class_checked()
{
    check::CheckResult earlier;
    earlier.is_class = true;
    // The refusals in the table below quote these groups in this order, while a re-check that
    // names the same three in another order is still taken.
    earlier.required = {"dialogue", "prompts", "flush"};
    earlier.points = {{"product", 2}};
    earlier.time_limit = std::chrono::seconds{10};
    earlier.budget = std::chrono::seconds{60};
    earlier.students.resize(2);
    earlier.students[0].name = "bob";
    earlier.students[1].name = "chloe";
    return earlier;
}

struct Recheck {
    const char* name;
    std::vector<std::string> args;
    // Compared as a prefix of the exception's text, so a row can stop at the colon and leave the
    // advice after it free to change.
    const char* refused; // the start of why, or empty where the re-check is taken
};

// Each refused row departs from class_checked() in one respect, so the message can be tied to that
// one: 20 against the class's 10 s gives "--time-limit 10, not 20". The row that names every
// setting again has its groups reversed, and must be taken.
const Recheck rechecks[] = {
    {"NothingNamed", {"tp1", "bob"}, ""},
    {"TheClassesSettingsNamedAgain",
     {"--require", "flush,prompts,dialogue", "--points", "product=2", "--time-limit", "10", "--budget", "60", "tp1",
      "bob"},
     ""},
    {"OnlyOneOfTheClassesPrograms", {"--only", "product", "tp1", "bob"}, ""},
    {"OtherGroupsDeciding",
     {"--require", "dialogue", "tp1", "bob"},
     "the class was checked with --require dialogue, prompts, flush, not dialogue: "},
    {"TheDefaultGroupsNamed",
     {"--require", "dialogue,prompts", "tp1", "bob"},
     "the class was checked with --require dialogue, prompts, flush, not dialogue, prompts: "},
    {"OtherPoints", {"--points", "product=3", "tp1", "bob"}, "the class was checked with --points product=2, not product=3: "},
    {"AnotherTimeLimit", {"--time-limit", "20", "tp1", "bob"}, "the class was checked with --time-limit 10, not 20: "},
    {"AnotherBudget", {"--budget", "120", "tp1", "bob"}, "the class was checked with --budget 60, not 120: "},
    {"UnderWine", {"--windows", "tp1", "bob"}, "the class was checked with --windows off, not on: "},
    {"OnlyForAStudentNewToTheClass",
     {"--only", "product", "tp1", "dave"},
     "dave was not in the class's last check, so has no results to keep: check them without --only"},
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Recheck. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const Recheck& recheck, std::ostream* out)
{
    *out << recheck.name;
}

class RecheckOfAClass : public testing::TestWithParam<Recheck> {};

TEST_P(RecheckOfAClass, JudgesAsTheClassWasJudgedOrSaysWhyNot)
{
    // Parsed outside the try block, so that arguments which parse_options itself rejects fail the
    // test instead of passing for the refusal expected below.
    check::Options options = check::parse_options(GetParam().args);
    const std::string refused = GetParam().refused;
    if (!refused.empty()) {
        try {
            check::take_class_settings(options, class_checked(), false);
            FAIL() << "taken, where it should be refused: " << refused;
        } catch (const std::invalid_argument& error) {
            // A message shorter than the expected start is compared whole and so fails, since
            // substr from position 0 does not throw.
            EXPECT_EQ(std::string(error.what()).substr(0, refused.size()), refused);
        }
        return;
    }
    check::take_class_settings(options, class_checked(), false);
    // These hold for every row that is taken, whether it named the settings or left them out.
    EXPECT_EQ(options.require, (std::vector<std::string>{"dialogue", "prompts", "flush"}));
    EXPECT_EQ(options.points, (std::map<std::string, double>{{"product", 2}}));
    EXPECT_EQ(options.time_limit, std::chrono::seconds{10});
    EXPECT_EQ(options.budget, std::chrono::seconds{60});
    EXPECT_FALSE(options.windows);
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits alone.
INSTANTIATE_TEST_SUITE_P(Options, RecheckOfAClass, testing::ValuesIn(rechecks),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Options, RecheckTakesTheClassesProgramsOrSomeOfThem)
{
    check::CheckResult earlier = class_checked();
    earlier.only = {"product", "squared"};
    check::Options nothing_named = check::parse_options({"tp1", "bob"});
    check::take_class_settings(nothing_named, earlier, false);
    EXPECT_EQ(nothing_named.only, (std::vector<std::string>{"product", "squared"}));

    check::Options one = check::parse_options({"--only", "squared", "tp1", "bob"});
    check::take_class_settings(one, earlier, false);
    EXPECT_EQ(one.only, (std::vector<std::string>{"squared"}));

    // circle is not among the two programs in earlier.only, so it is refused; squared, above, is
    // one of them and replaces the pair.
    check::Options another = check::parse_options({"--only", "circle", "tp1", "bob"});
    try {
        check::take_class_settings(another, earlier, false);
        FAIL() << "a program that the class was not checked for was taken";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "the class was checked with --only product, squared: circle is none of its "
                                   "programs");
    }
}

TEST(Options, RecheckOfOneStudentsResultsIsRefused)
{
    check::CheckResult earlier = class_checked();
    // All else stays as in the class that is taken above, bob included, so the refusal can come
    // from this flag alone.
    earlier.is_class = false;
    check::Options options = check::parse_options({"tp1", "bob"});
    EXPECT_THROW(check::take_class_settings(options, earlier, false), std::invalid_argument);
}

} // namespace
