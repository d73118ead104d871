// What the door lets through of a student's folder made up here as a
// hostile hand-in makes it: links to the teacher's secrets, to /proc and
// to devices, into a classmate's folder, a folder that leads back to the
// class, a FIFO, a sparse file past its bound, a file swapped for a link
// once it was opened. Each case with openat2 and with the walk that takes
// its place where the kernel has none.
#include "checker/door.hpp"
#include "checker/intake.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32

constexpr std::string_view secret = "the-teachers-secret-4711";
constexpr std::string_view walk_refuses_links = "a link (this system's kernel has no openat2 to follow one safely)";

// A class of its own for a test, removed after it: `student/` (the
// folder the door opens), a classmate's `bob/`, and beside the class a
// file only its owner may read, holding the secret.
class Class {
public:
    Class()
    {
        static std::atomic<int> made{0};
        root_ = fs::temp_directory_path() /
                ("door-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                 std::to_string(made++));
        fs::create_directories(root_ / "class" / "student");
        fs::create_directories(root_ / "class" / "bob");
        write("secret.txt", secret);
        fs::permissions(root_ / "secret.txt", fs::perms::owner_read | fs::perms::owner_write);
    }
    ~Class()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path student() const { return root_ / "class" / "student"; }
    fs::path secret_file() const { return root_ / "secret.txt"; }
    // A file below the fixture's root.
    void write(const std::string& name, std::string_view text) const
    {
        const fs::path where = root_ / name;
        fs::create_directories(where.parent_path());
        std::ofstream(where, std::ios::binary) << text;
    }
    void link(const fs::path& target, const std::string& name) const
    {
        fs::create_directories((student() / name).parent_path());
        fs::create_symlink(target, student() / name);
    }

private:
    fs::path root_;
};

struct Attack {
    std::string name;
    std::function<void(const Class&)> make;
    std::string read;          // relative to the student's folder
    std::uint64_t bound;
    std::string refused;       // with openat2
    std::string refused_by_walk;
    std::string bytes = "";    // what is read where nothing is refused
    bool reads_secret_by_path = false; // the control: opened by its path, as the check did, it reads the secret
};

void PrintTo(const Attack& attack, std::ostream* out)
{
    *out << attack.name;
}

std::string by_path(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DoorAttack : public testing::TestWithParam<std::tuple<Attack, bool>> {
protected:
    void SetUp() override { check::Door::walk_only(std::get<1>(GetParam())); }
    void TearDown() override { check::Door::walk_only(false); }
};

TEST_P(DoorAttack, RefusesWhatLeadsOutOrIsNoRegularFile)
{
    const auto& [attack, walk] = GetParam();
    Class fixture;
    attack.make(fixture);
    if (attack.reads_secret_by_path) {
        ASSERT_NE(by_path(fixture.student() / attack.read).find(secret), std::string::npos)
            << "the fixture does not lead to the secret";
    }
    const std::shared_ptr<const check::Door> door = check::Door::open(fixture.student());
    const check::Door::Contents contents = door->read(attack.read, attack.bound);
    EXPECT_EQ(contents.refused, walk ? attack.refused_by_walk : attack.refused);
    EXPECT_EQ(contents.bytes, contents.refused.empty() ? attack.bytes : "");
    EXPECT_EQ(contents.bytes.find(secret), std::string::npos);
}

const std::uint64_t mebibyte = std::uint64_t{1} << 20;

INSTANTIATE_TEST_SUITE_P(
    Door, DoorAttack,
    testing::Combine(
        testing::Values(
            Attack{"ARegularFile", [](const Class& c) { c.write("class/student/product.c", "int main;\n"); },
                   "product.c", mebibyte, "", "", "int main;\n"},
            Attack{"ALinkToAFileOnlyTheTeacherReads",
                   [](const Class& c) { c.link(c.secret_file(), "s.h"); }, "s.h", mebibyte,
                   "a link out of your folder", std::string(walk_refuses_links), "", true},
            Attack{"ALinkToTheEnvironment", [](const Class& c) { c.link("/proc/self/environ", "env.h"); }, "env.h",
                   mebibyte, "a link out of your folder", std::string(walk_refuses_links)},
            Attack{"ALinkToPagemap", [](const Class& c) { c.link("/proc/self/pagemap", "p.h"); }, "p.h", mebibyte,
                   "a link out of your folder", std::string(walk_refuses_links)},
            Attack{"ALinkToZeros", [](const Class& c) { c.link("/dev/zero", "x64/Debug/product.exe"); },
                   "x64/Debug/product.exe", 16 * mebibyte, "a link out of your folder",
                   std::string(walk_refuses_links)},
            Attack{"ALinkToTheTerminal", [](const Class& c) { c.link("/dev/tty", "greeting.c"); }, "greeting.c",
                   mebibyte, "a link out of your folder", std::string(walk_refuses_links)},
            Attack{"ALinkIntoAClassmatesFolder",
                   [](const Class& c) {
                       c.write("class/bob/squared.c", "bob's\n");
                       c.link("../../bob/squared.c", "squared/main.c");
                   },
                   "squared/main.c", mebibyte, "a link out of your folder", std::string(walk_refuses_links)},
            Attack{"AFolderLinkToTheClass",
                   [](const Class& c) {
                       c.write("class/bob/product.c", "bob's\n");
                       c.link("..", "product");
                   },
                   "product/bob/product.c", mebibyte, "a link out of your folder", std::string(walk_refuses_links)},
            Attack{"ALinkToSecretsInTheBuildFolder",
                   [](const Class& c) { c.link(c.secret_file(), "product/product.c"); }, "product/product.c",
                   mebibyte, "a link out of your folder", std::string(walk_refuses_links), "", true},
            Attack{"AFifo",
                   [](const Class& c) {
                       fs::create_directories(c.student() / "x64" / "Debug");
                       ASSERT_EQ(mkfifo((c.student() / "x64" / "Debug" / "product").c_str(), 0644), 0);
                   },
                   "x64/Debug/product", 16 * mebibyte, "not a regular file: a FIFO", "not a regular file: a FIFO"},
            Attack{"AFolder", [](const Class& c) { fs::create_directories(c.student() / "product.c"); }, "product.c",
                   mebibyte, "not a regular file: a folder", "not a regular file: a folder"},
            Attack{"ASparseFilePastItsBound",
                   [](const Class& c) {
                       std::ofstream(c.student() / "big.h");
                       fs::resize_file(c.student() / "big.h", 2 * mebibyte);
                   },
                   "big.h", mebibyte, "larger than 1 MiB", "larger than 1 MiB"},
            Attack{"ALinkToNothing", [](const Class& c) { c.link("gone.h", "s.h"); }, "s.h", mebibyte,
                   "nothing there", std::string(walk_refuses_links)},
            Attack{"ALinkInsideTheFolder",
                   [](const Class& c) {
                       c.write("class/student/include/shared.h", "#define N 1\n");
                       c.link("include/shared.h", "shared.h");
                   },
                   "shared.h", mebibyte, "", std::string(walk_refuses_links), "#define N 1\n"}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<Attack, bool>>& param) {
        return std::get<0>(param.param).name + (std::get<1>(param.param) ? "_Walk" : "_Openat2");
    });

// What a file says of its size is not what bounds its read: /proc's files
// say 0 bytes and hold more.
TEST(Door, ReadsAtMostItsBoundOfAFileThatSaysItIsEmpty)
{
    const std::shared_ptr<const check::Door> door = check::Door::open("/proc/self");
    check::Door::File status = door->open_file("status", 16);
    ASSERT_EQ(status.refused, "");
    EXPECT_EQ(status.size, 0U);
    EXPECT_EQ(status.read(16), "");
    EXPECT_EQ(status.refused, "larger than 16 bytes");
}

// What is read is what was opened and checked: a file swapped for a link
// to the secret once it was opened still reads as the file it was.
TEST(Door, ReadsTheFileItOpenedThoughItIsSwappedForALink)
{
    Class fixture;
    fixture.write("class/student/product.c", "int main(void) { return 0; }\n");
    const std::shared_ptr<const check::Door> door = check::Door::open(fixture.student());
    check::Door::File opened = door->open_file("product.c", mebibyte);
    ASSERT_EQ(opened.refused, "");
    fs::create_symlink(fixture.secret_file(), fixture.student() / "swap");
    fs::rename(fixture.student() / "swap", fixture.student() / "product.c");
    // The control: the path now leads to the secret.
    ASSERT_EQ(by_path(fixture.student() / "product.c"), secret);
    EXPECT_EQ(opened.read(mebibyte), "int main(void) { return 0; }\n");
    EXPECT_EQ(door->read("product.c", mebibyte).refused, "a link out of your folder");
}

// A listing goes through the door too: a folder that leads out of the
// student's is not listed, and each link says whether it would be followed.
TEST(Door, ListsNoFolderOutOfTheStudentsAndSaysWhichLinksLeadOut)
{
    Class fixture;
    fixture.write("class/student/product.c", "int main;\n");
    fixture.write("class/student/include/shared.h", "\n");
    fixture.link("include", "inc");
    fixture.link("..", "squared");
    fixture.link(fixture.secret_file(), "s.h");
    const std::shared_ptr<const check::Door> door = check::Door::open(fixture.student());
    const check::Door::Listing listing = door->list("");
    ASSERT_EQ(listing.refused, "");
    std::vector<std::string> seen;
    for (const check::Door::Entry& entry : listing.entries) {
        seen.push_back(entry.name + (entry.directory ? "/" : "") + (entry.link ? " link" : "") +
                       (entry.refused.empty() ? "" : ": " + entry.refused));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"inc/ link", "include/", "product.c", "s.h link: a link out of your folder",
                                              "squared/ link: a link out of your folder"}));
    EXPECT_EQ(door->list("squared").refused, "a link out of your folder");
    EXPECT_TRUE(door->list("squared").entries.empty());
    ASSERT_EQ(door->list("inc").entries.size(), 1U);
    EXPECT_EQ(door->list("inc").entries[0].name, "shared.h");
}

// The intake sees a hand-in through the door: what it refuses is said in
// that student's notes, and the class is still taken in.
class IntakeThroughTheDoor : public testing::Test {
protected:
    IntakeThroughTheDoor()
    {
        fixture_.write("class/alice/product.c", "int main(void) { return 0; }\n");
        fixture_.write("class/alice/inc.h", "#define N 1\n");
        fixture_.write("class/alice/squared.c", "int main(void) { return 0; }\n");
        fixture_.write("class/bob/circle.c", "int main(void) { return 0; }\n");
        fixture_.write("class/bob/product/x64/Debug/product.obj", "junk");
        fixture_.write("class/bob/squared/squared.vcxproj", "<Project/>\n");
        const fs::path alice = fixture_.student().parent_path() / "alice";
        const fs::path bob = fixture_.student().parent_path() / "bob";
        fs::remove_all(fixture_.student());
        fs::create_symlink(fixture_.secret_file(), alice / "s.h");
        fs::create_symlink("/proc/self/environ", alice / "env.h");
        fs::create_symlink("/proc/self/pagemap", alice / "p.h");
        fs::create_symlink(fixture_.secret_file(), bob / "product" / "product.c");
        fs::create_symlink("../../alice/squared.c", bob / "squared" / "main.c");
        fs::create_directories(bob / "x64" / "Debug");
        mkfifo((bob / "x64" / "Debug" / "greeting").c_str(), 0644);
        fs::create_symlink("/dev/tty", bob / "fahrenheit.c");
        class_ = fixture_.student().parent_path();
    }
    Class fixture_;
    fs::path class_;
};

TEST_F(IntakeThroughTheDoor, SaysEachRefusalAsTheStudentsNote)
{
    const check::Intake intake = check::take_in(class_, {});
    ASSERT_TRUE(intake.is_class);
    ASSERT_EQ(intake.students.size(), 2U);
    const check::StudentFolder& alice = intake.students[0];
    EXPECT_EQ(alice.ignored, (std::vector<std::string>{"env.h: refused: a link out of your folder",
                                                       "inc.h: a header, given to the compiler beside the sources",
                                                       "p.h: refused: a link out of your folder",
                                                       "s.h: refused: a link out of your folder"}));
    ASSERT_EQ(alice.taken.size(), 2U);
    EXPECT_EQ(alice.taken[0].file, "product.c");
    EXPECT_EQ(alice.taken[0].headers, std::vector<std::string>{"inc.h"});
    const check::StudentFolder& bob = intake.students[1];
    ASSERT_EQ(bob.taken.size(), 1U);
    EXPECT_EQ(bob.taken[0].file, "circle.c");
    EXPECT_EQ(bob.ignored,
              (std::vector<std::string>{"fahrenheit.c: refused: a link out of your folder",
                                        "product/x64/: a folder of a build or an editor's",
                                        "product/product.c: refused: a link out of your folder",
                                        "squared/main.c: refused: a link into alice's folder",
                                        "squared/: 1 other file (squared.vcxproj)",
                                        "x64/Debug/greeting: refused: not a regular file: a FIFO",
                                        "x64/: a folder of a build or an editor's"}));
}

TEST_F(IntakeThroughTheDoor, GivesACompileSoManyHeadersAndSaysTheRest)
{
    for (int i = 0; i < 66; ++i) {
        fixture_.write("class/alice/h" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".h", "\n");
    }
    const check::Intake intake = check::take_in(class_ / "alice", {});
    const check::StudentFolder& alice = intake.students.at(0);
    ASSERT_EQ(alice.taken.size(), 2U);
    // h00.h to h63.h; then inc.h and h64.h, h65.h are past the 64.
    ASSERT_EQ(alice.taken[0].headers.size(), 64U);
    EXPECT_EQ(alice.taken[0].headers.front(), "h00.h");
    EXPECT_EQ(alice.taken[0].headers.back(), "h63.h");
    const std::string past = ": not given to the compiler: 64 headers beside a source are, at most";
    for (const char* header : {"h64.h", "h65.h", "inc.h"}) {
        EXPECT_NE(std::find(alice.ignored.begin(), alice.ignored.end(), std::string(header) + past), alice.ignored.end()) << header;
    }
}

#endif

} // namespace
