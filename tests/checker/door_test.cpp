// What the door lets through of a student's folder made up here as a
// hostile hand-in makes it: links to the teacher's secrets, to /proc and
// to devices, into a classmate's folder, a folder that leads back to the
// class, a FIFO, a sparse file past its bound, a file swapped for a link
// once it was opened. Each case with openat2 and with the walk that takes
// its place where the kernel has none.
#include "checker/door.hpp"
#include "checker/intake.hpp"
#include "tests/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#ifdef CHECKER_OPENS_ARCHIVES
#include <archive.h>
#include <archive_entry.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32

// The tests search for this text as a substring of what the door hands over, so it must not occur
// in any other text a fixture writes.
constexpr std::string_view secret = "the-teachers-secret-4711";
// With the walk, a link is refused for being a link, wherever it leads: out of the folder, inside
// it or to nothing. One message therefore serves each link row of the table below.
constexpr std::string_view walk_refuses_links = "a link (this system's kernel has no openat2 to follow one safely)";

// A class of its own for a test, removed after it: `student/` (the
// folder the door opens), a classmate's `bob/`, and beside the class a
// file only its owner may read, holding the secret.
class Class {
public:
    Class()
    {
        root_ = tests::new_temporary_folder("door-test-");
        fs::create_directories(root_ / "class" / "student");
        fs::create_directories(root_ / "class" / "bob");
        write("secret.txt", secret);
        // The permissions are narrowed once the file exists. The owner keeps the right to read, so
        // the controls that open the secret by its path still work when the test runs as that
        // owner.
        fs::permissions(root_ / "secret.txt", fs::perms::owner_read | fs::perms::owner_write);
    }
    ~Class()
    {
        // The overload with an error code reports a failed removal instead of throwing, which in a
        // destructor would end the whole test run. remove_all takes away links themselves and does
        // not follow them, so their targets in /proc and /dev stay untouched.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path student() const { return root_ / "class" / "student"; }
    fs::path secret_file() const { return root_ / "secret.txt"; }
    // A file below the fixture's root.
    void write(const std::string& name, std::string_view text) const
    {
        // The name is relative to the root, not to the student's folder, hence the
        // "class/student/" in front of so many of them. An absolute name would replace root_ in
        // this join and write outside the fixture.
        const fs::path where = root_ / name;
        fs::create_directories(where.parent_path());
        // The stream is a temporary, flushed and closed at the end of this statement, so the file
        // is complete before a door opens it. An existing file is overwritten.
        std::ofstream(where, std::ios::binary) << text;
    }
    // Here the name is relative to the student's folder, unlike in write(). The target is stored
    // as given and need not exist; the kernel resolves a relative one from the folder that holds
    // the link, not from the folder the tests run in.
    void link(const fs::path& target, const std::string& name) const
    {
        fs::create_directories((student() / name).parent_path());
        fs::create_symlink(target, student() / name);
    }

private:
    fs::path root_;
};

// One hand-in and what reading one path of it must give. Each row runs twice, so it states a
// refusal for openat2 and another for the walk, even where the two are equal.
struct Attack {
    std::string name;
    // Called on a new fixture whose student and bob folders exist and are empty.
    std::function<void(const Class&)> make;
    std::string read;          // relative to the student's folder
    std::uint64_t bound;
    // Empty means that the read must succeed and give `bytes`; otherwise the text must match the
    // door's refusal in full.
    std::string refused;       // with openat2
    std::string refused_by_walk;
    std::string bytes = "";    // what is read where nothing is refused
    bool reads_secret_by_path = false; // the control: opened by its path, as the check did, it reads the secret
};

// GoogleTest finds this by the argument's type and prints the row's name in place of a dump of the
// struct's bytes.
void PrintTo(const Attack& attack, std::ostream* out)
{
    *out << attack.name;
}

// A plain open that follows links, for the controls to compare the door with. A file that cannot
// be opened gives an empty string, not an error.
std::string by_path(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DoorAttack : public testing::TestWithParam<std::tuple<Attack, bool>> {
protected:
    // The switch belongs to no single door, so it is set before the test body opens one, and
    // TearDown clears it. Left on, it would make the tests that follow expect openat2's messages
    // and get the walk's.
    void SetUp() override { check::Door::walk_only(std::get<1>(GetParam())); }
    void TearDown() override { check::Door::walk_only(false); }
};

TEST_P(DoorAttack, RefusesWhatLeadsOutOrIsNoRegularFile)
{
    const auto& [attack, walk] = GetParam();
    Class fixture;
    attack.make(fixture);
    if (attack.reads_secret_by_path) {
        // Without this control a mistake in the fixture could let the test pass, since a link that
        // leads nowhere gives no secret either. It is fatal because the rest would prove nothing.
        ASSERT_NE(by_path(fixture.student() / attack.read).find(secret), std::string::npos)
            << "the fixture does not lead to the secret";
    }
    const std::shared_ptr<const check::Door> door = check::Door::open(fixture.student());
    const check::Door::Contents contents = door->read(attack.read, attack.bound);
    EXPECT_EQ(contents.refused, walk ? attack.refused_by_walk : attack.refused);
    // A refused read must come with no bytes at all: the first mebibyte of a file that is too
    // large would fail here.
    EXPECT_EQ(contents.bytes, contents.refused.empty() ? attack.bytes : "");
    // Checked apart from the expected bytes, so that a row with a wrong expectation still cannot
    // let the secret pass unnoticed.
    EXPECT_EQ(contents.bytes.find(secret), std::string::npos);
}

// The 1 is widened before the shift, so bounds such as 16 * mebibyte are computed in 64 bits.
const std::uint64_t mebibyte = std::uint64_t{1} << 20;

// Combine pairs each row with false (openat2) and true (the walk), so 14 rows make 28 tests. The
// rows for openat2 need a kernel that has it, as their messages differ from the walk's for each
// link.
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
                       // The link lies in student/squared/, so its two ".." climb to the class:
                       // student/squared/../../bob/squared.c is class/bob/squared.c, the file just
                       // written.
                       c.link("../../bob/squared.c", "squared/main.c");
                   },
                   "squared/main.c", mebibyte, "a link out of your folder", std::string(walk_refuses_links)},
            Attack{"AFolderLinkToTheClass",
                   [](const Class& c) {
                       c.write("class/bob/product.c", "bob's\n");
                       // From the student's folder ".." is the class, so product/bob/product.c
                       // ends in a regular file of bob's and the link is in the middle of the
                       // path. A check of the last name alone would miss it.
                       c.link("..", "product");
                   },
                   "product/bob/product.c", mebibyte, "a link out of your folder", std::string(walk_refuses_links)},
            Attack{"ALinkToSecretsInTheBuildFolder",
                   [](const Class& c) { c.link(c.secret_file(), "product/product.c"); }, "product/product.c",
                   mebibyte, "a link out of your folder", std::string(walk_refuses_links), "", true},
            Attack{"AFifo",
                   [](const Class& c) {
                       fs::create_directories(c.student() / "x64" / "Debug");
                       // Nothing ever opens this FIFO for writing, so a plain blocking open for
                       // reading would wait forever instead of failing. A failed assertion here
                       // leaves this lambda only, and the test body goes on.
                       ASSERT_EQ(mkfifo((c.student() / "x64" / "Debug" / "product").c_str(), 0644), 0);
                   },
                   "x64/Debug/product", 16 * mebibyte, "not a regular file: a FIFO", "not a regular file: a FIFO"},
            Attack{"AFolder", [](const Class& c) { fs::create_directories(c.student() / "product.c"); }, "product.c",
                   mebibyte, "not a regular file: a folder", "not a regular file: a folder"},
            Attack{"ASparseFilePastItsBound",
                   [](const Class& c) {
                       std::ofstream(c.student() / "big.h");
                       // resize_file needs the file to exist, so it is created empty first.
                       // Growing it to 2 MiB writes no data, yet its size is twice the bound of 1
                       // MiB.
                       fs::resize_file(c.student() / "big.h", 2 * mebibyte);
                   },
                   "big.h", mebibyte, "larger than 1 MiB", "larger than 1 MiB"},
            Attack{"ALinkToNothing", [](const Class& c) { c.link("gone.h", "s.h"); }, "s.h", mebibyte,
                   "nothing there", std::string(walk_refuses_links)},
            Attack{"ALinkInsideTheFolder",
                   [](const Class& c) {
                       c.write("class/student/include/shared.h", "#define N 1\n");
                       // The one link of the table that openat2 may follow: it starts and ends
                       // inside the student's folder. The walk refuses it all the same, which is
                       // the price of having no openat2.
                       c.link("include/shared.h", "shared.h");
                   },
                   "shared.h", mebibyte, "", std::string(walk_refuses_links), "#define N 1\n"}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<Attack, bool>>& param) {
        // GoogleTest takes letters, digits and underscores in such a name and wants each to be
        // unique. The suffix tells a row's two runs apart, so the rows' own names must differ and
        // hold no spaces or dashes.
        return std::get<0>(param.param).name + (std::get<1>(param.param) ? "_Walk" : "_Openat2");
    });

// What a file says of its size is not what bounds its read: /proc's files
// say 0 bytes and hold more.
TEST(Door, ReadsAtMostItsBoundOfAFileThatSaysItIsEmpty)
{
    const std::shared_ptr<const check::Door> door = check::Door::open("/proc/self");
    // The open passes its bound of 16 because the file says it is 0 bytes long; the excess can
    // come to light only while reading.
    check::Door::File status = door->open_file("status", 16);
    ASSERT_EQ(status.refused, "");
    EXPECT_EQ(status.size, 0U);
    // The 16 bytes that would fit are not returned: a read past its bound gives nothing and sets
    // `refused` on the file object. A caller must look at `refused` again after read(), not just
    // after opening.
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
    // create_symlink cannot replace an existing file, so the link is made under another name and
    // renamed over product.c. The rename moves the link itself and puts it in place in one step,
    // while `opened` still holds the old file.
    fs::rename(fixture.student() / "swap", fixture.student() / "product.c");
    // The control: the path now leads to the secret.
    ASSERT_EQ(by_path(fixture.student() / "product.c"), secret);
    // The old file has lost its name but lives on as long as it is open, so its text can still be
    // read. A second lookup of the path at this point would have given the secret.
    EXPECT_EQ(opened.read(mebibyte), "int main(void) { return 0; }\n");
    // A new read by name resolves the path again, meets the link and is refused.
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
    // The empty name stands for the folder the door was opened on.
    const check::Door::Listing listing = door->list("");
    ASSERT_EQ(listing.refused, "");
    std::vector<std::string> seen;
    for (const check::Door::Entry& entry : listing.entries) {
        // Each entry becomes one string, so a single comparison covers its name, kind, link mark
        // and refusal. A link to a folder carries both marks: "inc" becomes "inc/ link".
        seen.push_back(entry.name + (entry.directory ? "/" : "") + (entry.link ? " link" : "") +
                       (entry.refused.empty() ? "" : ": " + entry.refused));
    }
    // The order counts too: entries come sorted by name, "inc" before the longer "include" and
    // "s.h" before "squared", as a dot sorts before a letter. "squared" is still marked as a
    // folder though it is refused.
    EXPECT_EQ(seen, (std::vector<std::string>{"inc/ link", "include/", "product.c", "s.h link: a link out of your folder",
                                              "squared/ link: a link out of your folder"}));
    // The mark in the parent's listing is not the only guard: asking for the folder by its name is
    // refused as well, and no entry slips out beside the refusal.
    EXPECT_EQ(door->list("squared").refused, "a link out of your folder");
    EXPECT_TRUE(door->list("squared").entries.empty());
    // A link that stays inside is followed, and the names found are relative to the folder listed,
    // so the entry is "shared.h" and not "include/shared.h".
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
        // student() just joins names, so its parent is the class whether or not the student's
        // folder still exists.
        const fs::path alice = fixture_.student().parent_path() / "alice";
        const fs::path bob = fixture_.student().parent_path() / "bob";
        // Class makes this folder for each fixture. Left in place it would be a third student, and
        // the test counts two.
        fs::remove_all(fixture_.student());
        fs::create_symlink(fixture_.secret_file(), alice / "s.h");
        fs::create_symlink("/proc/self/environ", alice / "env.h");
        fs::create_symlink("/proc/self/pagemap", alice / "p.h");
        fs::create_symlink(fixture_.secret_file(), bob / "product" / "product.c");
        // From bob/squared/ the two ".." lead to the class, so this reaches alice's real source.
        // The intake is expected to name her in the note, where other links that lead out get the
        // general words.
        fs::create_symlink("../../alice/squared.c", bob / "squared" / "main.c");
        fs::create_directories(bob / "x64" / "Debug");
        mkfifo((bob / "x64" / "Debug" / "greeting").c_str(), 0644);
        fs::create_symlink("/dev/tty", bob / "fahrenheit.c");
        class_ = fixture_.student().parent_path();
    }
    // Owns the folders on the disk; class_ is just a path into them and is valid as long as this
    // member lives.
    Class fixture_;
    fs::path class_;
};

TEST_F(IntakeThroughTheDoor, SaysEachRefusalAsTheStudentsNote)
{
    const check::Intake intake = check::take_in(class_, {});
    ASSERT_TRUE(intake.is_class);
    // Fatal, because the lines below index the first two students, who come in the order of their
    // names.
    ASSERT_EQ(intake.students.size(), 2U);
    const check::StudentFolder& alice = intake.students[0];
    // A note is not always a refusal: inc.h is listed here and also appears below among the
    // headers given with product.c.
    EXPECT_EQ(alice.ignored, (std::vector<std::string>{"env.h: refused: a link out of your folder",
                                                       "inc.h: a header, given to the compiler beside the sources",
                                                       "p.h: refused: a link out of your folder",
                                                       "s.h: refused: a link out of your folder"}));
    ASSERT_EQ(alice.taken.size(), 2U);
    EXPECT_EQ(alice.taken[0].file, "product.c");
    EXPECT_EQ(alice.taken[0].headers, std::vector<std::string>{"inc.h"});
    const check::StudentFolder& bob = intake.students[1];
    // Bob's other sources are links that were refused, so circle.c is all that remains. His
    // refusals cost him those files, not his place in the class.
    ASSERT_EQ(bob.taken.size(), 1U);
    EXPECT_EQ(bob.taken[0].file, "circle.c");
    // The order is part of what is expected and is not plain alphabetical: product/x64/ stands
    // before product/product.c. The junk product.obj gets no note of its own, as its build
    // folder's note covers it, while the FIFO is named although it too lies in a build folder.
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
        // The zero in front makes the order of the names the order of the numbers: h09.h comes
        // before h10.h. With h0.h to h65.h unpadded, a different set would fall past the 64.
        fixture_.write("class/alice/h" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".h", "\n");
    }
    // Given one student's folder instead of a class, the intake still answers with a list, here of
    // one student. With inc.h alice has 66 + 1 = 67 headers, so 64 go to the compiler and three
    // are left over.
    const check::Intake intake = check::take_in(class_ / "alice", {});
    const check::StudentFolder& alice = intake.students.at(0);
    ASSERT_EQ(alice.taken.size(), 2U);
    // h00.h to h63.h; then inc.h and h64.h, h65.h are past the 64.
    ASSERT_EQ(alice.taken[0].headers.size(), 64U);
    EXPECT_EQ(alice.taken[0].headers.front(), "h00.h");
    EXPECT_EQ(alice.taken[0].headers.back(), "h63.h");
    const std::string past = ": not given to the compiler: 64 headers beside a source are, at most";
    for (const char* header : {"h64.h", "h65.h", "inc.h"}) {
        // Each note is looked for by itself, since alice's links put other notes in the same list.
        EXPECT_NE(std::find(alice.ignored.begin(), alice.ignored.end(), std::string(header) + past), alice.ignored.end()) << header;
    }
}

#endif

#if defined(CHECKER_OPENS_ARCHIVES) && !defined(_WIN32)

// An entry of an archive that a test writes.
struct Member {
    std::string name;
    // The defaults let a row give just what matters to it: a name alone is an empty regular file.
    std::string bytes = "";
    mode_t type = AE_IFREG;
    std::string link = ""; // a symbolic link's target, or a hard link's entry
    // Says how `link` is read: set, it names an earlier entry of the archive; not set, a non-empty
    // `link` is the target of a symbolic link.
    bool hard = false;
    bool utf8 = false; // named in UTF-8, and marked so, as a zip of today's tools is
};

// The bytes of an archive of `members`, written by libarchive in `format`
// ("zip", "7zip", "pax", ...) with `filter` ("gzip", or "" for none).
std::string archive_of(const char* format, const char* filter, const std::vector<Member>& members,
                       const char* options = "")
{
    std::string bytes;
    archive* const writer = archive_write_new();
    // The checks in this function are not fatal ones, because GoogleTest allows those only in
    // functions that return nothing.
    EXPECT_EQ(archive_write_set_format_by_name(writer, format), ARCHIVE_OK) << archive_error_string(writer);
    if (*filter != '\0') {
        EXPECT_EQ(archive_write_add_filter_by_name(writer, filter), ARCHIVE_OK) << archive_error_string(writer);
    }
    if (*options != '\0') {
        EXPECT_EQ(archive_write_set_options(writer, options), ARCHIVE_OK) << archive_error_string(writer);
        // The password is set along with any options, not just for encryption; an archive that
        // does not encrypt makes no use of it.
        archive_write_set_passphrase(writer, "the password");
    }
    // Keeps libarchive from filling up the last block with zeros, so the bytes end where the
    // archive does.
    archive_write_set_bytes_in_last_block(writer, 1);
    // Format, filter and options must be set before this call. The callback captures nothing, as
    // libarchive takes a plain C function; `bytes` reaches it as the user pointer and must outlive
    // the close below. Returning the full length says that all was taken.
    archive_write_open(
        writer, &bytes, nullptr,
        [](archive*, void* into, const void* buffer, std::size_t length) -> la_ssize_t {
            static_cast<std::string*>(into)->append(static_cast<const char*>(buffer), length);
            return static_cast<la_ssize_t>(length);
        },
        nullptr);
    for (const Member& member : members) {
        archive_entry* const entry = archive_entry_new();
        if (member.utf8) {
            // This call states the name's encoding, so it does not depend on the locale. The other
            // branch hands over the bytes as they are, which is what the test of names that are
            // not UTF-8 needs.
            archive_entry_set_pathname_utf8(entry, member.name.c_str());
        } else {
            archive_entry_set_pathname(entry, member.name.c_str());
        }
        archive_entry_set_filetype(entry, member.type);
        archive_entry_set_perm(entry, member.type == AE_IFDIR ? 0755 : 0644);
        if (member.hard) {
            archive_entry_set_hardlink(entry, member.link.c_str());
        } else if (!member.link.empty()) {
            archive_entry_set_symlink(entry, member.link.c_str());
        }
        // The size has to be known before the header is written, since a tar's header holds it
        // ahead of the data. Data past the stated size would not be stored.
        archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size()));
        EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
        if (!member.bytes.empty()) {
            EXPECT_EQ(archive_write_data(writer, member.bytes.data(), member.bytes.size()),
                      static_cast<la_ssize_t>(member.bytes.size()));
        }
        archive_entry_free(entry);
    }
    // Closing flushes the filter and writes what comes last, such as a zip's central directory.
    // Before this, `bytes` is not a whole archive.
    EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK) << archive_error_string(writer);
    archive_write_free(writer);
    return bytes;
}

// These two must stay above the vectors built from them: objects of one source file are
// initialised in the order they are defined, and a vector set up earlier would copy strings that
// do not exist yet.
const std::string product = "int main(void) { return 0; }\n";
const std::string header = "#define N 1\n";

// Everything that a door shows of its folder, at any depth: "name/" for a
// folder, "name: bytes" for a file, "name: refused: why" for the refused.
void walk(const check::Door& door, const std::string& relative, std::vector<std::string>& seen)
{
    const check::Door::Listing listing = door.list(relative);
    if (!listing.refused.empty()) {
        seen.push_back(relative + ": cannot be listed: " + listing.refused);
    }
    for (const check::Door::Entry& entry : listing.entries) {
        const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
        // Asked before whether the entry is a folder, so a refused folder gives one line and is
        // not entered.
        if (!entry.refused.empty()) {
            seen.push_back(path + ": refused: " + entry.refused);
        } else if (entry.directory) {
            seen.push_back(path + "/");
            walk(door, path, seen);
        } else {
            const check::Door::Contents contents = door.read(path, mebibyte);
            // A file can also be refused only when it is read, for instance for being over 1 MiB.
            // It then gives the same form of line as one refused in the listing.
            seen.push_back(path + ": " + (contents.refused.empty() ? contents.bytes : "refused: " + contents.refused));
        }
    }
}

std::vector<std::string> walked(const check::Door& door)
{
    std::vector<std::string> seen;
    walk(door, "", seen);
    return seen;
}

struct ArchiveCase {
    std::string name;
    std::string file; // its name in the student's folder
    // A function and not the bytes themselves, so each archive is built when its own test runs.
    // Some of them take tens or hundreds of mebibytes while they are made.
    std::function<std::string()> make;
    std::string refused;            // the whole archive's refusal
    // Compared only if the archive opens; a row with a refusal leaves it empty.
    std::vector<std::string> seen;  // else what its door shows
};

void PrintTo(const ArchiveCase& archive, std::ostream* out)
{
    *out << archive.name;
}

class ArchiveDoor : public testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveDoor, ShowsWhatAFolderWouldAndRefusesTheRestInWords)
{
    const ArchiveCase& archive = GetParam();
    Class fixture;
    fixture.write("class/student/" + archive.file, archive.make());
    const std::shared_ptr<const check::Door> door = check::Door::open(fixture.student());
    std::string refused;
    // The refusal comes back through `refused`, with a null door. On success it must still be
    // empty, which the next line checks for the rows that open.
    const std::shared_ptr<const check::Door> opened = door->archive(archive.file, refused);
    EXPECT_EQ(refused, archive.refused);
    // Door and refusal must agree: a null door exactly where a refusal is expected.
    ASSERT_EQ(opened == nullptr, !archive.refused.empty());
    if (opened != nullptr) {
        EXPECT_EQ(walked(*opened), archive.seen);
    }
    // Nothing of it was placed beside it, nor above.
    EXPECT_EQ(door->list("").entries.size(), 1U);
    EXPECT_EQ(door->list("..").entries.size(), 0U);
}

const std::vector<Member> alices_folder = {
    {"alice/product.c", product}, {"alice/squared/main.c", product}, {"alice/squared/inc.h", header}};
// The archive holds three files and no entries for folders, yet "alice/" and "alice/squared/" are
// shown, derived from the files' paths. Names are sorted: inc.h comes before main.c though it was
// written after it.
const std::vector<std::string> alices_folder_seen = {"alice/",
                                                     "alice/product.c: " + product,
                                                     "alice/squared/",
                                                     "alice/squared/inc.h: " + header,
                                                     "alice/squared/main.c: " + product};

// 10,001 empty files.
std::vector<Member> many_files()
{
    std::vector<Member> members;
    // The end is included, so the numbers run from 0 to 10,000 and the archive holds one entry
    // more than the 10,000 allowed.
    for (int i = 0; i <= 10'000; ++i) {
        members.push_back({std::to_string(i) + ".c"});
    }
    return members;
}

// A fault in one entry costs that entry, and its neighbours are still shown; a damaged container
// or a bound of the whole refuses the archive. The row of 64 MiB and one byte of 'x' is no archive
// at all, so its answer shows that the size is judged before the format.
INSTANTIATE_TEST_SUITE_P(
    Door, ArchiveDoor,
    testing::Values(
        ArchiveCase{"AZipOfAFolder", "alice.zip", [] { return archive_of("zip", "", alices_folder); }, "",
                    alices_folder_seen},
        ArchiveCase{"ATarGzOfAFolderNamedFromDot", "alice.tar.gz",
                    [] {
                        // The entry "./" is the archive's own folder and must add no line. Empty
                        // and "." parts drop out: "./alice//squared/./main.c" becomes
                        // "alice/squared/main.c", so the result equals that of the plain zip.
                        return archive_of("pax", "gzip",
                                          {{"./", "", AE_IFDIR},
                                           {"./alice/", "", AE_IFDIR},
                                           {"./alice/product.c", product},
                                           {"./alice/squared/", "", AE_IFDIR},
                                           {"./alice//squared/./main.c", product},
                                           {"./alice/squared/inc.h", header}});
                    },
                    "", alices_folder_seen},
        ArchiveCase{"A7zOfAFolder", "alice.7z", [] { return archive_of("7zip", "", alices_folder); }, "",
                    alices_folder_seen},
        ArchiveCase{"ATarFromWindowsWithBackslashes", "alice.tar",
                    [] {
                        // Each doubled backslash is one in the name. It must count as a separator,
                        // or the door would show three files with odd names and no folder.
                        return archive_of("ustar", "",
                                          {{"alice\\product.c", product},
                                           {"alice\\squared\\main.c", product},
                                           {"alice\\squared\\inc.h", header}});
                    },
                    "", alices_folder_seen},
        ArchiveCase{"NamesOutsideItsFolder", "evil.tar",
                    [] {
                        // "alice/../../squared.c" starts harmlessly, but its first ".." returns to
                        // the top and the second leaves it. The refused names are shown unchanged,
                        // so the student can find them, and the ordinary file beside them is kept.
                        return archive_of("pax", "",
                                          {{"../bob/product.c", "evil"},
                                           {"/etc/cron.d/evil", "evil"},
                                           {"alice/../../squared.c", "evil"},
                                           {"C:\\Windows\\evil.c", "evil"},
                                           {"alice/product.c", product}});
                    },
                    "",
                    {"../bob/product.c: refused: named outside the archive's folder (with \"..\")",
                     "/etc/cron.d/evil: refused: named outside the archive's folder (from the top of a disk)",
                     "C:\\Windows\\evil.c: refused: named outside the archive's folder (from the top of a disk)",
                     "alice/", "alice/product.c: " + product,
                     "alice/../../squared.c: refused: named outside the archive's folder (with \"..\")"}},
        ArchiveCase{"LinksDevicesAndFifos", "links.tar",
                    [] {
                        // copy.c is a hard link to an entry of the same archive and is refused
                        // like the symbolic ones, though its target is at hand. The FIFO's folders
                        // appear although no entry names them.
                        return archive_of("pax", "",
                                          {{"product.c", product},
                                           {"s.h", "", AE_IFLNK, "/home/teacher/secret.txt"},
                                           {"up", "", AE_IFLNK, ".."},
                                           {"copy.c", "", AE_IFREG, "product.c", true},
                                           {"x64/Debug/product", "", AE_IFIFO},
                                           {"tty.c", "", AE_IFCHR}});
                    },
                    "",
                    {"copy.c: refused: a link in the archive: not followed", "product.c: " + product,
                     "s.h: refused: a link in the archive: not followed", "tty.c: refused: not a regular file: a device",
                     "up: refused: a link in the archive: not followed", "x64/",
                     "x64/Debug/", "x64/Debug/product: refused: not a regular file: a FIFO"}},
        ArchiveCase{"AnEntryPastItsBoundUnpacked", "big.tar.gz",
                    [] {
                        // One byte past 16 MiB, so the bound itself is still allowed. product.c
                        // comes after the large entry and must be reached by passing over it.
                        return archive_of("pax", "gzip",
                                          {{"big.h", std::string((std::size_t{16} << 20) + 1, '\0')},
                                           {"product.c", product}});
                    },
                    "", {"big.h: refused: larger than 16 MiB unpacked", "product.c: " + product}},
        ArchiveCase{"TheSameNameTwice", "twice.tar",
                    [] {
                        // The first entry keeps the name, and the second gets a line of its own
                        // instead of replacing it. Since inc.h is already a file, it cannot become
                        // the folder that "inc.h/x.c" asks for.
                        return archive_of("pax", "",
                                          {{"product.c", product}, {"product.c", "second"},
                                           {"inc.h", header}, {"inc.h/x.c", "inside"}});
                    },
                    "",
                    {"inc.h: " + header,
                     "inc.h/x.c: refused: inside a file of the same name in the archive",
                     "product.c: " + product,
                     "product.c: refused: a second entry of this name in the archive: the first is taken"}},
        ArchiveCase{"AnEncryptedEntry", "secret.zip",
                    [] {
                        // Only the content is encrypted, not the name, so the refusal can still
                        // say which file it concerns.
                        return archive_of("zip", "", {{"product.c", product}}, "zip:encryption=zipcrypt");
                    },
                    "", {"product.c: refused: encrypted: it cannot be read without its password"}},
        ArchiveCase{"NamesNotInUtf8", "names.zip",
                    [] {
                        // Code page 437's "é" and "ü", as Windows names a zip's entries.
                        return archive_of("zip", "", {{"caf\x82/gr\x81" "n.c", product}, {"\xC3\xA9t\xC3\xA9.c", header}});
                    },
                    "", {"café/", "café/grün.c: " + product, "été.c: " + header}},
        // Whatever this process's locale, which is C for a service or CI.
        ArchiveCase{"NamesMarkedUtf8", "names.zip",
                    [] {
                        // The designated initialisers skip the type and link members, which keep
                        // their defaults. `utf8` picks the call that states the encoding, and the
                        // option asks for UTF-8 names in the zip.
                        return archive_of("zip", "",
                                          {{.name = "Garnier Zo\xC3\xA9/r\xC3\xA9sum\xC3\xA9.c", .bytes = product,
                                            .utf8 = true}},
                                          "zip:hdrcharset=UTF-8");
                    },
                    "", {"Garnier Zoé/", "Garnier Zoé/résumé.c: " + product}},
        ArchiveCase{"ABrokenZip", "alice.zip",
                    [] {
                        const std::string whole = archive_of("zip", "", alices_folder);
                        // A zip's central directory is at its end, so half of the file has lost
                        // it. The start of an entry survives, but the archive is refused as a
                        // whole rather than shown in part.
                        return whole.substr(0, whole.size() / 2);
                    },
                    "cannot be read as an archive: ZIP decompression failed (-5)", {}},
        ArchiveCase{"ATarWithADamagedHeader", "alice.tar",
                    [] {
                        // product.c's header, its data, then inc.h's header, here overwritten.
                        std::string tar = archive_of("ustar", "", {{"product.c", product}, {"inc.h", header}});
                        // A tar is made of blocks of 512 bytes: product.c's header at 0, its 29
                        // bytes padded to a block at 512, then inc.h's header at 1024. "junk!"
                        // replaces the five letters of that name, so the header's checksum no
                        // longer matches.
                        tar.replace(1024, 5, "junk!");
                        return tar;
                    },
                    "cannot be read as an archive: Damaged tar archive", {}},
        ArchiveCase{"NoArchiveAtAll", "alice.zip", [] { return std::string("int main(void) { return 0; }\n"); },
                    "cannot be read as an archive: Unrecognized archive format", {}},
        ArchiveCase{"MoreEntriesThanItsBound", "many.tar", [] { return archive_of("pax", "", many_files()); },
                    "more than 10000 entries", {}},
        ArchiveCase{"ManyEntriesThatUnpackPastTheWholesBound", "bomb.zip",
                    [] {
                        std::vector<Member> members;
                        // Each entry is exactly at its own bound of 16 MiB, so none is refused by
                        // itself. Sixteen of them make 256 MiB, which is still allowed; the
                        // seventeenth brings it to 272 MiB.
                        for (int i = 0; i < 17; ++i) {
                            members.push_back({std::to_string(i) + ".h", std::string(std::size_t{16} << 20, '\0')});
                        }
                        return archive_of("zip", "", members);
                    },
                    "more than 256 MiB unpacked", {}},
        ArchiveCase{"LargerThanAStudentsArchiveIsRead", "large.zip",
                    [] { return std::string((std::size_t{64} << 20) + 1, 'x'); }, "larger than 64 MiB", {}}),
    [](const testing::TestParamInfo<ArchiveCase>& param) { return param.param.name; });

// A tar.gz that unpacks to 1 GiB of zeros, in some kilobytes: its gzip
// members, each of them 1 MiB of zeros, are read as one stream.
std::string one_gibibyte_of_zeros_as_tar_gz()
{
    const auto gzip = [](const std::string& bytes) {
        std::string out;
        archive* const writer = archive_write_new();
        // The raw format adds no headers of its own, so the result is the given bytes as one gzip
        // member and nothing else.
        archive_write_set_format_raw(writer);
        archive_write_add_filter_gzip(writer);
        // Here the members are joined end to end, and zeros added after one would stand in the way
        // of the next.
        archive_write_set_bytes_in_last_block(writer, 1);
        archive_write_open(
            writer, &out, nullptr,
            [](archive*, void* into, const void* buffer, std::size_t length) -> la_ssize_t {
                static_cast<std::string*>(into)->append(static_cast<const char*>(buffer), length);
                return static_cast<la_ssize_t>(length);
            },
            nullptr);
        archive_entry* const entry = archive_entry_new();
        // The raw format accepts a single regular file. It needs an entry to begin with, but the
        // entry's name is not stored.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_pathname(entry, "raw");
        archive_write_header(writer, entry);
        archive_write_data(writer, bytes.data(), bytes.size());
        archive_entry_free(entry);
        archive_write_close(writer);
        archive_write_free(writer);
        return out;
    };
    // A ustar header of "bomb.c", 1 GiB (octal 10000000000) long.
    std::string ustar(512, '\0');
    ustar.replace(0, 6, "bomb.c");
    ustar.replace(100, 7, "0000644");
    ustar.replace(108, 7, "0000000");
    ustar.replace(116, 7, "0000000");
    // A one and ten zeros in octal is 8^10 = 2^30 bytes, 1 GiB, in the eleven digits the field has
    // room for.
    ustar.replace(124, 11, "10000000000");
    ustar.replace(136, 11, "00000000000");
    // The checksum is defined over the header with its own field filled with spaces, so they must
    // be in place before the sum is taken.
    ustar.replace(148, 8, "        ");
    ustar[156] = '0';
    // The length is given because the text contains a zero byte: read as a C string it would be
    // five bytes long, and all that follows would move by one.
    ustar.replace(257, 6, std::string("ustar\0", 6));
    ustar.replace(263, 2, "00");
    unsigned sum = 0;
    for (const char c : ustar) {
        sum += static_cast<unsigned char>(c);
    }
    char checksum[8];
    // 512 bytes of at most 255 sum to 130,560, which is 377000 in octal, so six digits are enough.
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    // Six digits and a zero byte replace seven of the eight spaces; the last space stays, as the
    // format's usual layout has it.
    ustar.replace(148, 7, std::string(checksum, 6) + '\0');
    std::string bytes = gzip(ustar);
    // Compressed once and appended 1024 times, so no gibibyte is ever held or compressed here.
    // 1024 times 1 MiB is exactly the size in the header, and a multiple of 512, so no padding is
    // needed before the end.
    const std::string mebibyte_of_zeros = gzip(std::string(std::size_t{1} << 20, '\0'));
    for (int i = 0; i < 1024; ++i) {
        bytes += mebibyte_of_zeros;
    }
    // Two blocks of zeros mark the end of a tar.
    return bytes + gzip(std::string(1024, '\0'));
}

// This is the highest use so far in the life of the process, in KiB on Linux, and it does not fall
// when memory is freed. The difference of two readings shows how far the first peak was exceeded.
long peak_kibibytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A small archive that unpacks to a gibibyte is refused once 256 MiB are
// unpacked, having kept no more than an entry's bound of it.
TEST(ArchiveBomb, IsRefusedHavingKeptLittle)
{
    Class fixture;
    const std::string bomb = one_gibibyte_of_zeros_as_tar_gz();
    // Far below the 64 MiB allowed for an archive, so a refusal cannot come from the size of the
    // file itself.
    ASSERT_LT(bomb.size(), std::size_t{8} << 20);
    fixture.write("class/student/bomb.tar.gz", bomb);
    const std::shared_ptr<const check::Door> door = check::Door::open(fixture.student());
    // The control: the bomb's entry is read as 1 GiB long.
    {
        archive* const reader = archive_read_new();
        archive_read_support_filter_gzip(reader);
        archive_read_support_format_tar(reader);
        // libarchive reads from the string's own memory, so `bomb` must outlive the reader. Just
        // the header is read here; nothing of the gibibyte is unpacked.
        ASSERT_EQ(archive_read_open_memory(reader, bomb.data(), bomb.size()), ARCHIVE_OK);
        archive_entry* entry = nullptr;
        ASSERT_EQ(archive_read_next_header(reader, &entry), ARCHIVE_OK);
        EXPECT_EQ(archive_entry_size(entry), la_int64_t{1} << 30);
        archive_read_free(reader);
    }
    // Taken after the archive is built and the control has run, so that their memory is not
    // counted against the door.
    const long before = peak_kibibytes();
    std::string refused;
    EXPECT_EQ(door->archive("bomb.tar.gz", refused), nullptr);
    // The single entry is past its own bound of 16 MiB as well, but the bound of the whole decides
    // the answer.
    EXPECT_EQ(refused, "more than 256 MiB unpacked");
    // 128 * 1024 KiB are 128 MiB, half of what is unpacked before the refusal. A door that kept
    // all it unpacked would go past this.
    EXPECT_LT(peak_kibibytes() - before, 128 * 1024) << "KiB more at the peak";
}

// An archive inside an archive is opened from the bytes read of it, as a
// folder of its own: a student's .zip in a class's download.
TEST(ArchiveDoorInside, OpensAnArchiveInsideAnArchive)
{
    Class fixture;
    const std::string alice = archive_of("zip", "", {{"product.c", product}, {"squared/main.c", product}});
    fixture.write("class/student/class.zip",
                  archive_of("zip", "", {{"tp1/alice.zip", alice}, {"tp1/bob/circle.c", product}}));
    const std::shared_ptr<const check::Door> door = check::Door::open(fixture.student());
    std::string refused;
    const std::shared_ptr<const check::Door> download = door->archive("class.zip", refused);
    ASSERT_NE(download, nullptr) << refused;
    // The new door has tp1 as its top, so names given to it start there: "alice.zip", not
    // "tp1/alice.zip".
    const std::shared_ptr<const check::Door> tp1 = download->folder("tp1", refused);
    ASSERT_NE(tp1, nullptr) << refused;
    const std::shared_ptr<const check::Door> opened = tp1->archive("alice.zip", refused);
    ASSERT_NE(opened, nullptr) << refused;
    EXPECT_EQ(walked(*opened), (std::vector<std::string>{"product.c: " + product, "squared/",
                                                         "squared/main.c: " + product}));
    // Opening the inner archive changes nothing in the outer one: alice.zip is still listed as a
    // file, with its packed bytes.
    EXPECT_EQ(walked(*tp1), (std::vector<std::string>{"alice.zip: " + alice, "bob/", "bob/circle.c: " + product}));
    EXPECT_EQ(tp1->folder("alice.zip", refused), nullptr);
    EXPECT_EQ(refused, "not a folder");
    EXPECT_EQ(tp1->folder("../..", refused), nullptr);
    EXPECT_EQ(refused, "a link out of your folder");
    // This path would come back to a file inside tp1, but it leaves the door's folder on the way,
    // and that is enough to refuse it.
    EXPECT_EQ(tp1->read("../tp1/bob/circle.c", mebibyte).refused, "a link out of your folder");
}

// Two entries are two files, one entry opened twice the same, as the check
// tells students whose files are the same; and a file of an archive reads
// on from where it was read, as a file on a disk.
TEST(ArchiveDoorInside, TellsItsEntriesApartAndReadsThemOn)
{
    Class fixture;
    fixture.write("class/student/alice.zip", archive_of("zip", "", alices_folder));
    const std::shared_ptr<const check::Door> door = check::Door::open(fixture.student());
    std::string refused;
    const std::shared_ptr<const check::Door> opened = door->archive("alice.zip", refused);
    ASSERT_NE(opened, nullptr) << refused;
    const std::shared_ptr<const check::Door> squared = opened->folder("alice/squared", refused);
    ASSERT_NE(squared, nullptr) << refused;
    check::Door::File main = opened->open_file("alice/squared/main.c");
    const check::Door::File again = squared->open_file("main.c");
    const check::Door::File other = opened->open_file("alice/product.c");
    // The three refusals are joined, so one comparison finds any that is not empty.
    ASSERT_EQ(main.refused + again.refused + other.refused, "");
    // The same entry reached through two doors, by two different paths, must have the same device
    // and inode.
    EXPECT_EQ(std::tie(main.device, main.inode), std::tie(again.device, again.inode));
    // product.c and main.c hold the same text here, so this shows that identity does not come from
    // the content.
    EXPECT_NE(std::tie(main.device, main.inode), std::tie(other.device, other.inode));
    EXPECT_EQ(main.size, product.size());
    // start() moves the reading position: it takes 4 of the 29 bytes, and the next read gives the
    // other 25.
    EXPECT_EQ(main.start(4), "int ");
    EXPECT_EQ(main.read(mebibyte), product.substr(4));
    // An entry's size is known once it is unpacked, so the refusal comes at the open, not at the
    // read as for the files of /proc.
    EXPECT_EQ(opened->open_file("alice/product.c", 8).refused, "larger than 8 bytes");
    EXPECT_EQ(opened->open_file("alice/squared").refused, "not a regular file: a folder");
    EXPECT_EQ(opened->open_file("alice/nothing.c").refused, "nothing there");
    EXPECT_EQ(opened->list("alice/product.c").refused, "not a folder");
}

// The teacher's own download, opened as it is, with a class's bounds.
TEST(ArchiveDoorInside, OpensTheTeachersDownload)
{
    Class fixture;
    fixture.write("class/student/download.tar.gz", archive_of("pax", "gzip", alices_folder));
    const std::shared_ptr<const check::Door> door = check::Door::open_archive(fixture.student() / "download.tar.gz");
    EXPECT_EQ(walked(*door), alices_folder_seen);
    fixture.write("class/student/junk.zip", "junk");
    // There is no `refused` to fill in here: a damaged download and a missing one are both
    // reported by an exception.
    EXPECT_THROW(check::Door::open_archive(fixture.student() / "junk.zip"), std::runtime_error);
    EXPECT_THROW(check::Door::open_archive(fixture.student() / "none.zip"), std::runtime_error);
}

// Every student's archive within its own bounds, a class of them could
// still fill the teacher's memory: what they keep is held together too,
// and what an archive kept is given back once nothing holds it.
TEST(ArchiveDoorInside, HoldsAllStudentsArchivesTogetherToTheirBound)
{
    // The bound is shared by all doors, so the destructor sets it to 1 GiB even when a fatal check
    // leaves the test early. Declared first, it is destroyed last, after the doors.
    struct Bound {
        Bound() { check::Door::hold_students_archives_to(100); }
        ~Bound() { check::Door::hold_students_archives_to(std::uint64_t{1} << 30); }
    } bound;
    Class fixture;
    // Each archive keeps 60 bytes, which fits in 100 by itself; the two together would need 120.
    fixture.write("class/student/alice.zip", archive_of("zip", "", {{"product.c", std::string(60, 'a')}}));
    fixture.write("class/student/bob.zip", archive_of("zip", "", {{"product.c", std::string(60, 'b')}}));
    const std::shared_ptr<const check::Door> door = check::Door::open(fixture.student());
    std::string refused;
    std::shared_ptr<const check::Door> alice = door->archive("alice.zip", refused);
    ASSERT_NE(alice, nullptr) << refused;
    EXPECT_EQ(door->archive("bob.zip", refused), nullptr);
    EXPECT_EQ(refused, "the students' archives of this check hold more than 100 bytes together: unpack this one");
    // `alice` was the last to hold that door, as the folder's door keeps no share in it. Its 60
    // bytes are given back at once.
    alice.reset();
    // The text still holds the earlier refusal, which would be printed as the reason if the next
    // check failed.
    refused.clear();
    EXPECT_NE(door->archive("bob.zip", refused), nullptr) << refused;
}

#endif

#ifndef CHECKER_OPENS_ARCHIVES
// A build without libarchive says so and asks for the archive unpacked.
TEST(ArchiveDoor, IsRefusedInWordsWhereThisBuildOpensNone)
{
    EXPECT_FALSE(check::Door::opens_archives());
    // Any existing folder will do, as the refusal depends on the build and not on what is there.
    // The Class fixture cannot be used, since it is not compiled on Windows and this test is.
    const std::shared_ptr<const check::Door> door = check::Door::open(fs::temp_directory_path());
    std::string refused;
    EXPECT_EQ(door->archive("alice.zip", refused), nullptr);
    EXPECT_EQ(refused, "an archive: this build of check-hand-ins opens none (unpack it)");
}
#endif

} // namespace
