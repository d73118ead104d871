// What the intake finds in folders made up here as students hand them in:
// names spelt their way, Visual Studio solutions, files not taken, links
// that lead away, sources saved by Notepad, a learning platform's
// download, wrapper folders and their copies, archives.
#include "checker/intake.hpp"

#include "checker/door.hpp"
#include "tests/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

// A folder of its own for a test, removed after it.
class Folder {
public:
    Folder()
    {
        path_ = tests::new_temporary_folder("intake-test-");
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
        files.push_back(taken.program + "=" + taken.shown);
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

TEST(Intake, ReadsASourceThatIsNoUtf8AsWindows1252)
{
    // Notepad's "ANSI" on a Western system: é, a right quote, the euro.
    const check::Decoded ansi = check::decode_source("// caf\xE9\nputs(\"l\x92\x80\");\n");
    EXPECT_EQ(ansi.text, "// caf\xC3\xA9\nputs(\"l\xE2\x80\x99\xE2\x82\xAC\");\n");
    EXPECT_EQ(ansi.note, "saved as Windows-1252: read as Visual Studio reads it");
    // UTF-8 as it is, even where one byte of it alone would be Windows-1252.
    const check::Decoded utf8 = check::decode_source("// caf\xC3\xA9 \xE2\x80\x99\n");
    EXPECT_EQ(utf8.text, "// caf\xC3\xA9 \xE2\x80\x99\n");
    EXPECT_EQ(utf8.note, "");
    // An overlong form is no UTF-8.
    EXPECT_EQ(check::decode_source("\xC0\xAF").text, "\xC3\x80\xC2\xAF");
}

struct MainCase {
    const char* text;
    bool defines;
};

class DefinesMain : public testing::TestWithParam<MainCase> {};

TEST_P(DefinesMain, OnlyWhereABodyFollows)
{
    EXPECT_EQ(check::defines_main(GetParam().text), GetParam().defines) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Intake, DefinesMain,
                         testing::Values(MainCase{"int main(void) { return 0; }", true},
                                         MainCase{"int main\n(int argc, char *argv[])\n{\n}", true},
                                         MainCase{"void main() {}", true},
                                         MainCase{"int main(void);", false},
                                         MainCase{"// int main() {}\nint x;", false},
                                         MainCase{"/* int main() {} */", false},
                                         MainCase{"puts(\"main() {\");", false},
                                         MainCase{"int domain(void) { return 0; }", false},
                                         MainCase{"double to_fahrenheit(double c) { return c; }", false}));

TEST(Intake, ComparesNamesInTheirComposedForm)
{
    // "Zoé" as a Mac names a folder (e and a combining accent) and as a
    // keyboard types it.
    EXPECT_TRUE(check::same_name("Zoe\xCC\x81", "Zo\xC3\xA9"));
    EXPECT_EQ(check::composed("Zoe\xCC\x81"), "Zo\xC3\xA9");
    EXPECT_FALSE(check::same_name("Zoe", "Zo\xC3\xA9"));
    EXPECT_EQ(check::composed("\xFF"), "\xFF"); // no UTF-8: as it is

    Folder folder;
    folder.file("Zoe\xCC\x81/product.c");
    folder.file("bob/product.c");
    const check::Intake intake = check::take_in(folder.path(), only({}, {"Zo\xC3\xA9"}));
    ASSERT_EQ(intake.students.size(), 1U);
    EXPECT_EQ(intake.students[0].name, "Zoe\xCC\x81");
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
    EXPECT_EQ(student.taken[1].note, "squared.cpp beside it not checked; squared beside it not checked; of 2 sources, the "
                                     "first by name is checked");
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

// A learning platform's download: a folder per person and part of their
// hand-in, named "Name_number_assignsubmission_part_".
TEST(Intake, TakesAPlatformsFoldersOfOnePersonAsOneStudent)
{
    Folder folder;
    folder.file("Dupont Marie_12345_assignsubmission_file_/product.c");
    folder.file("Dupont Marie_12345_assignsubmission_onlinetext_/onlinetext.html", "<p>done</p>\n");
    folder.file("Martin Paul_222_assignsubmission_file_/squared.c");
    folder.file("Martin Paul_333_assignsubmission_file_/circle.c");
    folder.file("Zhang Li_444_assignsubmission_onlinetext_/onlinetext.html", "<p>sorry</p>\n");
    folder.file("Garnier Zoe\xCC\x81_555_assignsubmission_file_/greeting.c"); // as a Mac writes it
    const check::Intake intake = check::take_in(folder.path(), {});
    ASSERT_TRUE(intake.is_class);
    std::vector<std::string> names;
    for (const check::StudentFolder& student : intake.students) {
        names.push_back(student.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Dupont Marie", "Garnier Zo\xC3\xA9", "Martin Paul (222)",
                                               "Martin Paul (333)", "Zhang Li"}));
    EXPECT_EQ(taken_files(intake.students[0]), std::vector<std::string>{"product=product.c"});
    EXPECT_EQ(taken_files(intake.students[3]), std::vector<std::string>{"circle=circle.c"});
    EXPECT_EQ(intake.ignored, std::vector<std::string>{"Dupont Marie_12345_assignsubmission_onlinetext_/: the "
                                                       "platform's onlinetext of Dupont Marie, passed over: their "
                                                       "files are checked"});
    // One handing in text alone is a student who handed in no program.
    EXPECT_TRUE(intake.students[4].taken.empty());
    // Asked for by the platform's name.
    const check::Intake again = check::take_in(folder.path(), only({}, {"Martin Paul (333)"}));
    ASSERT_EQ(again.students.size(), 1U);
    EXPECT_EQ(again.students[0].name, "Martin Paul (333)");
}

// One student's folder as a download leaves it: files under a name of
// their own, or of their own making, each case the files and what is
// taken, with its note, and what is said of the rest.
struct NameCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> taken;
    std::string note; // of the first taken
    std::vector<std::string> ignored;
};

class SpeltTheirWay : public testing::TestWithParam<NameCase> {};

TEST_P(SpeltTheirWay, TakesTheProgramAndSaysHow)
{
    Folder folder;
    for (const std::string& file : GetParam().files) {
        folder.file(file);
    }
    const check::Intake intake = check::take_in(folder.path(), shaped(check::IntakeOptions::Shape::student_folder));
    const check::StudentFolder& student = intake.students.at(0);
    EXPECT_EQ(taken_files(student), GetParam().taken);
    ASSERT_FALSE(student.taken.empty());
    EXPECT_EQ(student.taken[0].note, GetParam().note);
    EXPECT_EQ(student.ignored, GetParam().ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Intake, SpeltTheirWay,
    testing::Values(
        NameCase{"BrowsersSecondDownload", {"product (1).c"}, {"product=product (1).c"},
                 "checked as product.c: (1) after its name (a browser's second download)", {}},
        NameCase{"NumberBefore", {"ex3_squared-wide.c"}, {"squared-wide=ex3_squared-wide.c"},
                 "checked as squared-wide.c: ex3_ before its name", {}},
        NameCase{"SavedAsText", {"squared.c.txt"}, {"squared=squared.c.txt"},
                 "checked as squared.c: .txt after its name (saved as text)", {}},
        NameCase{"Version", {"fahrenheit-final.cpp"}, {"fahrenheit=fahrenheit-final.cpp"},
                 "checked as fahrenheit.cpp: -final after its name", {}},
        NameCase{"ExactNameFirst",
                 {"product.c", "product (1).c"},
                 {"product=product.c"},
                 "product (1).c beside it not checked; of 2 sources, the exact name is checked",
                 {"product (1).c: another version of product, not checked: product.c was checked"}},
        NameCase{"ThenByName",
                 {"product.c", "product_v2.c", "product.cpp"},
                 {"product=product.c"},
                 "product.cpp beside it not checked; product_v2.c beside it not checked; of 3 sources, the first by "
                 "name is checked",
                 {"product.cpp: another file of product, product.c, was checked",
                  "product_v2.c: another version of product, not checked: product.c was checked"}},
        // Deeper, though first by name.
        NameCase{"ShallowestFirst",
                 {"TP1/a/circle.c", "TP1/circle.c"},
                 {"circle=TP1/circle.c"},
                 "TP1/a/circle.c beside it not checked; of 2 sources, the shallowest is checked",
                 {"TP1/a/circle.c: another copy, not checked: TP1/circle.c was checked"}},
        // A wrapper folder, a Mac's archive unpacked, an old copy beside it.
        NameCase{"OutsideACopy",
                 {"TP1 - Copie/product.c", "TP1/src/product.c", "TP1/src/._product.c", "__MACOSX/TP1/._product.c",
                  "docs/readme.txt"},
                 {"product=TP1/src/product.c"},
                 "TP1 - Copie/product.c beside it not checked; of 2 sources, the one outside a folder named as a "
                 "copy is checked",
                 {"TP1/src/._product.c: a Mac's own file of another's attributes, no program",
                  "__MACOSX/: a folder of a build or an editor's", "docs/: a folder, no program of the exercise",
                  "TP1 - Copie/product.c: another copy, not checked: TP1/src/product.c was checked"}}),
    [](const testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

TEST(Intake, GivesTheSourcesWithoutAMainToTheCompile)
{
    Folder folder;
    folder.file("fahrenheit.c", "#include \"convert.h\"\nint main(void) { return to_fahrenheit(0) > 0; }\n");
    folder.file("convert.c", "double to_fahrenheit(double c) { return c * 9 / 5 + 32; }\n");
    folder.file("convert.h", "double to_fahrenheit(double c);\n");
    folder.file("trial.c"); // a main of its own
    folder.file("product.c");
    folder.file("squared.c");
    folder.file("circle/main.cpp");
    folder.file("circle/geometry.cpp", "double area(double r) { return r * r; }\n");
    const check::Intake intake = check::take_in(folder.path(), {});
    const check::StudentFolder& student = intake.students.at(0);
    ASSERT_EQ(taken_files(student), (std::vector<std::string>{"product=product.c", "squared=squared.c",
                                                              "fahrenheit=fahrenheit.c", "circle=circle/main.cpp"}));
    // Each program's beside it, as `gcc fahrenheit.c convert.c` builds it.
    EXPECT_EQ(student.taken[0].sources, std::vector<std::string>{"convert.c"});
    EXPECT_EQ(student.taken[2].sources, std::vector<std::string>{"convert.c"});
    EXPECT_EQ(student.taken[2].headers, std::vector<std::string>{"convert.h"});
    EXPECT_EQ(student.taken[3].sources, std::vector<std::string>{"circle/geometry.cpp"});
    EXPECT_EQ(student.ignored, (std::vector<std::string>{
                                   "circle/geometry.cpp: no main: compiled with circle/main.cpp, beside it",
                                   "convert.c: no main: compiled with each of the 3 programs beside it",
                                   "convert.h: a header, given to the compiler beside the sources",
                                   "trial.c: no program of the exercise"}));
}

TEST(Intake, GivesSixteenSourcesToACompileAtMost)
{
    Folder folder;
    folder.file("product.c");
    for (int i = 10; i < 27; ++i) {
        folder.file("part" + std::to_string(i) + ".c", "int part" + std::to_string(i) + " = 1;\n");
    }
    const check::Intake intake = check::take_in(folder.path(), {});
    const check::StudentFolder& student = intake.students.at(0);
    ASSERT_EQ(student.taken.size(), 1U);
    ASSERT_EQ(student.taken[0].sources.size(), 16U);
    EXPECT_EQ(student.taken[0].sources.back(), "part25.c");
    ASSERT_EQ(student.ignored.size(), 17U);
    EXPECT_EQ(student.ignored[15], "part25.c: no main: compiled with product.c, beside it");
    EXPECT_EQ(student.ignored[16], "part26.c: not compiled with the program beside it: 16 sources beside one are, at most");
}

TEST(Intake, SaysWhatCameNearAProgramNotFound)
{
    Folder folder;
    folder.file("product.exe", "MZ");
    folder.file("squared.h", "#include <stdio.h>\nint main(void)\n{\n    return 0;\n}\n");
    folder.file("circle.docx", "PK");
    folder.file("greeting.c");
    const check::Intake intake = check::take_in(folder.path(), shaped(check::IntakeOptions::Shape::student_folder));
    const check::StudentFolder& student = intake.students.at(0);
    EXPECT_EQ(taken_files(student), std::vector<std::string>{"greeting=greeting.c"});
    EXPECT_EQ(student.absent, (std::map<std::string, std::string>{
                                  {"circle", "circle.docx may be it: not saved as a source (.c or .cpp)"},
                                  {"product", "only a Windows program (a check with --windows runs it)"},
                                  {"squared", "squared.h holds a main: saved under the wrong name?"}}));
    EXPECT_EQ(student.ignored, (std::vector<std::string>{"circle.docx: no program of the exercise",
                                                         "product.exe: a Windows program (a check with --windows runs it)",
                                                         "squared.h: holds a main: saved under the wrong name?"}));
}

// A tar archive of `files` (name and text), as a student's TP1.tar.
[[maybe_unused]] std::string tar_of(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string tar;
    for (const auto& [name, text] : files) {
        std::string header(512, '\0');
        header.replace(0, name.size(), name);
        header.replace(100, 7, "0000644");
        header.replace(108, 7, "0000000");
        header.replace(116, 7, "0000000");
        char size[12];
        std::snprintf(size, sizeof size, "%011o", static_cast<unsigned>(text.size()));
        header.replace(124, 11, size);
        header.replace(136, 11, "00000000000");
        header[156] = '0';
        header.replace(257, 6, std::string("ustar\0", 6));
        header.replace(263, 2, "00");
        header.replace(148, 8, "        ");
        unsigned sum = 0;
        for (const char c : header) {
            sum += static_cast<unsigned char>(c);
        }
        char checksum[8];
        std::snprintf(checksum, sizeof checksum, "%06o", sum);
        header.replace(148, 7, std::string(checksum, 6) + '\0');
        tar += header + text + std::string((512 - text.size() % 512) % 512, '\0');
    }
    return tar + std::string(1024, '\0');
}

#ifndef CHECKER_OPENS_ARCHIVES
TEST(Intake, SaysAnArchiveItCannotOpenForEachProgram)
{
    Folder folder;
    folder.file("TP1.zip", "PK\x05\x06" + std::string(18, '\0'));
    folder.file("circle.c");
    const check::Intake intake = check::take_in(folder.path(), only({"product", "circle"}, {}));
    const check::StudentFolder& student = intake.students.at(0);
    EXPECT_EQ(taken_files(student), std::vector<std::string>{"circle=circle.c"});
    EXPECT_EQ(student.ignored,
              std::vector<std::string>{"TP1.zip: an archive: this build of check-hand-ins opens none (unpack it)"});
    EXPECT_EQ(student.absent, (std::map<std::string, std::string>{
                                  {"product", "in an archive not opened: TP1.zip (an archive: this build of "
                                              "check-hand-ins opens none (unpack it))"}}));
}

#else
TEST(Intake, TakesTheProgramsOfAnArchive)
{
    Folder folder;
    folder.file("TP1.tar", tar_of({{"TP1/product.c", "int main(void) { return 0; }\n"},
                                   {"TP1/convert.c", "double half(double x) { return x / 2; }\n"},
                                   {"TP1/squared.c", "int main(void) { return 0; }\n"}}));
    folder.file("squared.c");
    const check::Intake intake = check::take_in(folder.path(), shaped(check::IntakeOptions::Shape::student_folder));
    const check::StudentFolder& student = intake.students.at(0);
    ASSERT_EQ(taken_files(student), (std::vector<std::string>{"product=TP1.tar/TP1/product.c", "squared=squared.c"}));
    EXPECT_EQ(student.taken[0].file, "TP1/product.c"); // what the archive's door opens
    EXPECT_EQ(student.taken[0].sources, std::vector<std::string>{"TP1/convert.c"});
    EXPECT_EQ(student.ignored,
              (std::vector<std::string>{"TP1.tar/TP1/convert.c: no main: compiled with TP1.tar/TP1/product.c, beside it",
                                        "TP1.tar/TP1/squared.c: another copy, not checked: squared.c was checked"}));
}
#endif

// The teacher's download opened as one folder: the one folder at its top,
// which holds the students', is passed through.
TEST(Intake, PassesThroughTheOneFolderAtTheTopOfADownload)
{
    Folder folder;
    folder.file("TP1-submissions/alice/product.c");
    folder.file("TP1-submissions/bob/squared.c");
    const check::Intake intake = check::take_in(check::Door::open(folder.path()), {});
    ASSERT_TRUE(intake.is_class);
    ASSERT_EQ(intake.students.size(), 2U);
    EXPECT_EQ(intake.students[0].name, "alice");
    EXPECT_EQ(taken_files(intake.students[1]), std::vector<std::string>{"squared=squared.c"});
    // One student's folder with a wrapper is not passed through.
    Folder one;
    one.file("TP1/product.c");
    const check::Intake single = check::take_in(check::Door::open(one.path()), {});
    ASSERT_EQ(single.students.size(), 1U);
    EXPECT_EQ(single.students[0].name, "TP1");
}

} // namespace
