// What the intake finds in folders made up here as students hand them in:
// names spelt their way, Visual Studio solutions, files not taken, links
// that lead away, sources saved by Notepad.
#include "checker/intake.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A folder of its own for a test, removed after it.
class Folder {
public:
    Folder()
    {
        static std::atomic<int> made{0};
        path_ = fs::temp_directory_path() /
                ("intake-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                 std::to_string(made++));
        fs::create_directories(path_);
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    fs::path file(const std::string& name, const std::string& text = "int main(void) { return 0; }\n") const
    {
        const fs::path where = path_ / fs::path(reinterpret_cast<const char8_t*>(name.c_str()));
        fs::create_directories(where.parent_path());
        std::ofstream(where, std::ios::binary) << text;
        return where;
    }

private:
    fs::path path_;
};

// Options of the intake, each test's own.
check::IntakeOptions for_windows()
{
    check::IntakeOptions options;
    options.windows = true;
    return options;
}

check::IntakeOptions shaped(check::IntakeOptions::Shape shape)
{
    check::IntakeOptions options;
    options.shape = shape;
    return options;
}

check::IntakeOptions only(std::vector<std::string> programs, std::vector<std::string> students)
{
    check::IntakeOptions options;
    options.programs = std::move(programs);
    options.only_students = std::move(students);
    return options;
}

std::vector<std::string> taken_files(const check::StudentFolder& student)
{
    std::vector<std::string> files;
    for (const check::Taken& taken : student.taken) {
        files.push_back(taken.program + "=" + taken.file);
    }
    return files;
}

TEST(Intake, NamesAProgramAsAStudentSpellsIt)
{
    EXPECT_EQ(check::program_named("product"), "product");
    EXPECT_EQ(check::program_named("Product"), "product");
    EXPECT_EQ(check::program_named("circle short"), "circle-short");
    EXPECT_EQ(check::program_named("Circle_Short"), "circle-short");
    EXPECT_EQ(check::program_named("squared -- wide"), "squared-wide");
    EXPECT_EQ(check::program_named("FAHRENHEIT-SHORT"), "fahrenheit-short");
    EXPECT_EQ(check::program_named("circleshort"), std::nullopt);
    EXPECT_EQ(check::program_named("main"), std::nullopt);
    EXPECT_EQ(check::program_named("product2"), std::nullopt);
}

TEST(Intake, TellsALanguageByItsExtension)
{
    using Language = check::HandIn::Language;
    EXPECT_EQ(check::language_of("greeting.C", false), Language::c); // C on Windows, as there
    EXPECT_EQ(check::language_of("greeting.c", false), Language::c);
    EXPECT_EQ(check::language_of("x.CPP", false), Language::cpp);
    EXPECT_EQ(check::language_of("x.cc", false), Language::cpp);
    EXPECT_EQ(check::language_of("x.c++", false), Language::cpp);
    EXPECT_EQ(check::language_of("product", false), Language::built);
    EXPECT_EQ(check::language_of("product.exe", false), Language::none);
    EXPECT_EQ(check::language_of("product.EXE", true), Language::built);
    EXPECT_EQ(check::language_of("product", true), Language::none);
    EXPECT_EQ(check::language_of("product.h", false), Language::none);
}

TEST(Intake, ReadsASourceAsVisualStudioDoes)
{
    const check::Decoded utf16 = check::decode_source(std::string("\xFF\xFE" "i\0n\0t\0 \0\xE9\0\n\0", 14));
    EXPECT_EQ(utf16.text, "int \xC3\xA9\n");
    EXPECT_NE(utf16.note.find("UTF-16"), std::string::npos);
    const check::Decoded big = check::decode_source(std::string("\xFE\xFF\0x\xD8\x3D\xDE\x00", 8));
    EXPECT_EQ(big.text, "x\xF0\x9F\x98\x80");
    const check::Decoded bom = check::decode_source("\xEF\xBB\xBFint main");
    EXPECT_EQ(bom.text, "int main");
    EXPECT_EQ(bom.note, "");
    EXPECT_EQ(check::decode_source("int x;\r\n").text, "int x;\r\n");
}

TEST(Intake, TakesEachProgramOnceAndSaysWhatElseStood)
{
    Folder folder;
    folder.file("Product.c");
    folder.file("circle short.c");
    folder.file("greeting.C");
    folder.file("squared.c");
    folder.file("squared"); // a built program beside its source
    folder.file("squared.cpp");
#ifndef _WIN32
    folder.file("notes\tx.txt"); // a name that Windows does not take
#endif
    folder.file("exercise3.c");
    folder.file("helper.h");
    const check::Intake intake = check::take_in(folder.path(), {});
    ASSERT_FALSE(intake.is_class);
    ASSERT_EQ(intake.students.size(), 1U);
    const check::StudentFolder& student = intake.students[0];
    EXPECT_EQ(taken_files(student), (std::vector<std::string>{"product=Product.c", "squared=squared.c",
                                                              "circle-short=circle short.c", "greeting=greeting.C"}));
    EXPECT_EQ(student.taken[0].note, "checked as product.c");
    EXPECT_EQ(student.taken[1].note, "squared.cpp beside it not checked; squared beside it not checked");
    EXPECT_EQ(student.taken[3].language, check::HandIn::Language::c);
    std::vector<std::string> ignored{"exercise3.c: no program of the exercise",
                                     "helper.h: a header, given to the compiler beside the sources",
                                     "notes\tx.txt: no program of the exercise",
                                     "squared.cpp: another file of squared, squared.c, was checked",
                                     "squared: another file of squared, squared.c, was checked"};
#ifdef _WIN32
    ignored.erase(ignored.begin() + 2);
#endif
    EXPECT_EQ(student.ignored, ignored);
}

// A folder of many files (a small zip's worth) lists a hundred at most.
TEST(Intake, ListsWhatItDidNotTakeUpToABound)
{
    Folder folder;
    folder.file("product.c");
    for (int i = 100; i < 250; ++i) {
        folder.file("note" + std::to_string(i) + ".txt", "");
    }
    const check::Intake intake = check::take_in(folder.path(), {});
    ASSERT_EQ(intake.students.size(), 1U);
    const std::vector<std::string>& ignored = intake.students[0].ignored;
    ASSERT_EQ(ignored.size(), 100U);
    EXPECT_EQ(ignored[0], "note100.txt: no program of the exercise");
    EXPECT_EQ(ignored[98], "note198.txt: no program of the exercise");
    EXPECT_EQ(ignored[99], "51 more: not listed one by one");
}

TEST(Intake, TakesAVisualStudioSolutionAsOneStudent)
{
    Folder folder;
    folder.file("tp1.sln", "Microsoft Visual Studio Solution File\n");
    folder.file("product/product.cpp");
    folder.file("product/product.vcxproj", "<Project/>\n");
    folder.file("squared/Source.cpp");
    folder.file("squared/x64/Debug/squared.obj", "junk");
    folder.file("x64/Debug/product.exe", "junk");
    folder.file(".vs/tp1/v17/.suo", "junk");
    const check::Intake intake = check::take_in(folder.path(), for_windows());
    ASSERT_FALSE(intake.is_class);
    const check::StudentFolder& student = intake.students.at(0);
    EXPECT_EQ(taken_files(student),
              (std::vector<std::string>{"product=product/product.cpp", "squared=squared/Source.cpp"}));
    EXPECT_EQ(student.taken[0].note, "from the Visual Studio project product/; x64/Debug/product.exe beside it not checked");
    EXPECT_EQ(student.ignored,
              (std::vector<std::string>{".vs/: a folder of a build or an editor's", "product/: 1 other file (product.vcxproj)",
                                        "squared/x64/: a folder of a build or an editor's",
                                        "tp1.sln: no program of the exercise",
                                        "x64/: a folder of a build or an editor's",
                                        "x64/Debug/product.exe: another file of product, product/product.cpp, was checked"}));
}

TEST(Intake, TakesAFolderOfStudentsAsAClass)
{
    Folder folder;
    folder.file("alice/product.c");
    folder.file("bob/tp/readme.txt"); // a folder of folders, none a project
    folder.file(".git/config");
    folder.file("marks.xlsx", "junk");
    const check::Intake intake = check::take_in(folder.path(), {});
    ASSERT_TRUE(intake.is_class);
    ASSERT_EQ(intake.students.size(), 2U);
    EXPECT_EQ(intake.students[0].name, "alice");
    EXPECT_EQ(intake.students[1].name, "bob");
    EXPECT_TRUE(intake.students[1].taken.empty());
    EXPECT_EQ(intake.students[1].ignored, std::vector<std::string>{"tp/: a folder, no program of the exercise"});
    EXPECT_EQ(intake.ignored, (std::vector<std::string>{".git/: a folder of a build or an editor's, no student's",
                                                        "marks.xlsx: a file of the class's folder, in no student's"}));
    // Forced the other way, the same folder is one student's.
    EXPECT_FALSE(check::take_in(folder.path(), shaped(check::IntakeOptions::Shape::student_folder)).is_class);
    // Some students only.
    EXPECT_EQ(check::take_in(folder.path(), only({}, {"bob"})).students.size(), 1U);
}

#ifndef _WIN32
TEST(Intake, FollowsNoLinkIntoAnotherStudentsFolderOrOutOfTheClass)
{
    Folder outside;
    const fs::path secret = outside.file("secret.c");
    Folder folder;
    folder.file("alice/product.c");
    fs::create_directories(folder.path() / "mallory");
    fs::create_directory_symlink(folder.path() / "alice", folder.path() / "copycat");
    fs::create_symlink(folder.path() / "alice" / "product.c", folder.path() / "mallory" / "product.c");
    fs::create_symlink(secret, folder.path() / "mallory" / "circle.c");
    fs::create_directories(folder.path() / "shared");
    fs::create_symlink(folder.path() / "shared", folder.path() / "mallory" / "squared"); // a folder inside the class
    const check::Intake intake = check::take_in(folder.path(), {});
    ASSERT_TRUE(intake.is_class);
    std::vector<std::string> names;
    for (const check::StudentFolder& student : intake.students) {
        names.push_back(student.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"alice", "mallory", "shared"}));
    EXPECT_EQ(intake.ignored, std::vector<std::string>{"copycat/: refused: a link into alice's folder"});
    const check::StudentFolder& mallory = intake.students[1];
    EXPECT_TRUE(mallory.taken.empty());
    EXPECT_EQ(mallory.ignored, (std::vector<std::string>{"circle.c: refused: a link out of your folder",
                                                         "product.c: refused: a link into alice's folder",
                                                         "squared/: refused: a link into shared's folder"}));
}

TEST(Intake, SaysWhereTwoStudentsHandedInTheSameFile)
{
    Folder folder;
    const fs::path mine = folder.file("alice/product.c");
    fs::create_directories(folder.path() / "bob");
    fs::create_hard_link(mine, folder.path() / "bob" / "Product.c");
    const check::Intake intake = check::take_in(folder.path(), {});
    ASSERT_EQ(intake.students.size(), 2U);
    EXPECT_EQ(intake.students[0].notes, std::vector<std::string>{"product.c is the same file as bob's Product.c"});
    EXPECT_EQ(intake.students[1].notes, std::vector<std::string>{"Product.c is the same file as alice's product.c"});
}
#endif

TEST(Intake, TakesOnlyTheProgramsAsked)
{
    Folder folder;
    folder.file("product.c");
    folder.file("circle.c");
    const check::Intake intake = check::take_in(folder.path(), only({"circle"}, {}));
    EXPECT_EQ(taken_files(intake.students.at(0)), std::vector<std::string>{"circle=circle.c"});
    EXPECT_EQ(intake.students.at(0).ignored,
              std::vector<std::string>{"product.c: not checked (not among --only's programs)"});
}

TEST(Intake, RefusesWhatIsNoFolder)
{
    Folder folder;
    EXPECT_THROW(check::take_in(folder.file("product.c"), {}), std::runtime_error);
    EXPECT_THROW(check::take_in(folder.path() / "none", {}), std::runtime_error);
}

} // namespace
