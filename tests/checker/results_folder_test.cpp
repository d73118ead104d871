// The results folder: what stands in the way of a result (a link as a
// file, a folder or the folder itself) is never written through, and what
// lies inside the folder checked is told.
#include "checker/results_folder.hpp"
#include "tests/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of its own for a test, removed after it: `results` to write
// into, and beside it a file and a folder that are not the results'.
class ResultsFolderTest : public testing::Test {
protected:
    ResultsFolderTest()
    {
        top_ = tests::new_temporary_folder("results-folder-test-");
        fs::create_directories(top_ / "elsewhere");
        std::ofstream(top_ / "precious.txt") << "the teacher's own\n";
    }
    ~ResultsFolderTest() override
    {
        std::error_code ignored;
        fs::remove_all(top_, ignored);
    }
    fs::path top_;
};

TEST_F(ResultsFolderTest, WritesEachFileAndTheFoldersOnItsWay)
{
    const check::ResultsFolder out(top_ / "results");
    out.write("summary.txt", "all passed\n");
    out.write(fs::path("students") / "alice" / "feedback.txt", "8 of 8 passed\n");
    out.write("summary.txt", "again\n");
    EXPECT_EQ(contents(top_ / "results" / "summary.txt"), "again\n");
    EXPECT_EQ(contents(top_ / "results" / "students" / "alice" / "feedback.txt"), "8 of 8 passed\n");
}

// Links, which MinGW's library cannot make (nor Wine), on POSIX.
#ifndef _WIN32
// A link where a result goes is replaced by the result; what it pointed
// to is left as it was.
TEST_F(ResultsFolderTest, ReplacesALinkInsteadOfWritingThroughIt)
{
    fs::create_directories(top_ / "results");
    fs::create_symlink(top_ / "precious.txt", top_ / "results" / "results.csv");
    check::ResultsFolder(top_ / "results").write("results.csv", "student,program\n");
    EXPECT_EQ(contents(top_ / "precious.txt"), "the teacher's own\n");
    EXPECT_FALSE(fs::is_symlink(top_ / "results" / "results.csv"));
    EXPECT_EQ(contents(top_ / "results" / "results.csv"), "student,program\n");
}

TEST_F(ResultsFolderTest, RefusesALinkAsAFolderOnTheWay)
{
    fs::create_directories(top_ / "results");
    fs::create_directory_symlink(top_ / "elsewhere", top_ / "results" / "students");
    const check::ResultsFolder out(top_ / "results");
    EXPECT_THROW(out.write(fs::path("students") / "alice" / "summary.txt", "x\n"), std::runtime_error);
    EXPECT_TRUE(fs::is_empty(top_ / "elsewhere"));
    // Removed, it is the link that goes, not what it led to.
    out.remove("students");
    EXPECT_FALSE(fs::exists(fs::symlink_status(top_ / "results" / "students")));
    EXPECT_TRUE(fs::exists(top_ / "elsewhere"));
}

TEST_F(ResultsFolderTest, RefusesALinkAsTheFolderItself)
{
    fs::create_directory_symlink(top_ / "elsewhere", top_ / "results");
    EXPECT_THROW(check::ResultsFolder(top_ / "results"), std::runtime_error);
    EXPECT_THROW(check::ResultsFolder(top_ / "precious.txt"), std::runtime_error);
}

TEST_F(ResultsFolderTest, TellsWhatLiesWithinTheFolderChecked)
{
    fs::create_directories(top_ / "class" / "zed");
    fs::create_directory_symlink(top_ / "class", top_ / "alias");
    EXPECT_TRUE(check::lies_within(top_ / "class", top_ / "class"));
    EXPECT_TRUE(check::lies_within(top_ / "class" / "zed" / "check-results", top_ / "class"));
    EXPECT_TRUE(check::lies_within(top_ / "alias" / "check-results", top_ / "class"));
    EXPECT_TRUE(check::lies_within(top_ / "class" / "check-results", top_ / "alias"));
    EXPECT_FALSE(check::lies_within(top_ / "class-results", top_ / "class"));
    EXPECT_FALSE(check::lies_within(top_ / "class" / ".." / "results", top_ / "class"));
    EXPECT_FALSE(check::lies_within(top_, top_ / "class"));
}
#endif

} // namespace
