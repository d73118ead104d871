// How the check shows text that a student controls, in each place it goes.
#include "checker/text.hpp"

#include <gtest/gtest.h>

namespace {

struct Shown {
    const char* name;
    std::string text;
    std::string shown;
};

const Shown shown_texts[] = {
    {"Plain", "circle-short.c", "circle-short.c"},
    {"NotAscii", "zo\xc3\xab", "zo\xc3\xab"},
    {"Escape", "a\x1b[2Jb", "a\\x1b[2Jb"},
    {"CarriageReturn", "ok\rFAILED", "ok\\rFAILED"},
    {"TabAndLineEnd", "notes\tx\ny", "notes\\tx\\ny"},
    {"Delete", "a\x7f", "a\\x7f"},
    {"NotUtf8", "a\xff\xfe", "a\\xff\\xfe"},
    {"CutShort", "a\xc3", "a\\xc3"},
    {"RightToLeftOverride", "x\xe2\x80\xaegnp.c", "x\\u202egnp.c"},
    {"C1Control", "a\xc2\x9b" "1m", "a\\x9b1m"},
    {"Backslash", "a\\b", "a\\b"},
};

class TextShown : public testing::TestWithParam<Shown> {};

TEST_P(TextShown, WritesOutWhatATerminalWouldActOn)
{
    EXPECT_EQ(check::shown(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Text, TextShown, testing::ValuesIn(shown_texts),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Text, KeepsLineEndsWhereAsked)
{
    EXPECT_EQ(check::shown("one\ntwo\x1b", true), "one\ntwo\\x1b");
}

TEST(Text, CountsColumnsAsATerminalShowsThem)
{
    EXPECT_EQ(check::display_width("zoe"), 3U);
    EXPECT_EQ(check::display_width("zo\xc3\xab"), 3U);          // ë, one character
    EXPECT_EQ(check::display_width("zoe\xcc\x88"), 3U);         // e and a combining diaeresis
    EXPECT_EQ(check::display_width("\xe6\xbc\xa2\xe5\xad\x97"), 4U); // two wide characters
    EXPECT_EQ(check::padded("zo\xc3\xab", 5), "zo\xc3\xab  ");
}

struct Field {
    const char* name;
    std::string text;
    std::string field;
};

const Field csv_fields[] = {
    {"Plain", "product.c", "product.c"},
    {"Comma", "a,b", "\"a,b\""},
    {"Quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
    {"LineEnd", "a\nb", "a\\nb"},
    {"CarriageReturn", "a\r\nb", "a\\r\\nb"},
    {"TerminalEscape", "\x1b]52;c;cHduZWQ=\x07", "\\x1b]52;c;cHduZWQ=\\x07"},
    {"C1ControlAndDelete", "a\xc2\x9b\x7f", "a\\x9b\\x7f"},
    {"NotUtf8", "it\x92s", "it\\x92s"},
    {"Formula", "=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
    {"Plus", "+1", "'+1"},
    {"Minus", "-cmd", "'-cmd"},
    {"At", "@SUM(A1)", "'@SUM(A1)"},
    {"Tab", "\tx", "\\tx"},
    {"Empty", "", ""},
};

class TextCsv : public testing::TestWithParam<Field> {};

TEST_P(TextCsv, QuotesAndNeutralisesFormulas)
{
    EXPECT_EQ(check::csv_field(GetParam().text), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(Text, TextCsv, testing::ValuesIn(csv_fields),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Text, KeepsAMarkdownTableWhole)
{
    EXPECT_EQ(check::markdown_cell("a|b"), "`a\\|b`");
    EXPECT_EQ(check::markdown_cell("<img src=x onerror=y>"), "`<img src=x onerror=y>`");
    EXPECT_EQ(check::markdown_cell("one\ntwo"), "`one\\ntwo`");
    EXPECT_EQ(check::markdown_cell("[x](https://evil.example)"), "`[x](https://evil.example)`");
    EXPECT_EQ(check::markdown_cell("![t](https://evil.example/t.png)"), "`![t](https://evil.example/t.png)`");
    EXPECT_EQ(check::markdown_cell("a`b``c"), "```a`b``c```");
    EXPECT_EQ(check::markdown_cell("`x"), "`` `x ``");
    EXPECT_EQ(check::markdown_cell(""), "");
    EXPECT_EQ(check::markdown_words("failed: dialogue <a> & b|c"), "failed: dialogue &lt;a&gt; &amp; b\\|c");
}

TEST(Text, WritesXmlAndJsonThatParse)
{
    EXPECT_EQ(check::xml_text("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
    EXPECT_EQ(check::xml_text("a\x01"), "a\\x01");
    EXPECT_EQ(check::json_string("say \"hi\"\n\\"), "\"say \\\"hi\\\"\\n\\\\\"");
    EXPECT_EQ(check::json_string("zo\xc3\xab\x01\xff"), "\"zo\xc3\xab\\u0001\\\\xff\"");
}

TEST(Text, MakesANameThatEverySystemTakesForAFolder)
{
    EXPECT_EQ(check::safe_file_name("alice"), "alice");
    EXPECT_EQ(check::safe_file_name("zo\xc3\xa9 martin"), "zo\xc3\xa9 martin");
    EXPECT_EQ(check::safe_file_name("../etc"), "_etc");
    EXPECT_EQ(check::safe_file_name("x'||touch y||'"), "x___touch y___");
    EXPECT_EQ(check::safe_file_name("-rf"), "rf");
    EXPECT_EQ(check::safe_file_name("a\tb:c"), "a_b_c");
    EXPECT_EQ(check::safe_file_name("..."), "student");
    EXPECT_EQ(check::safe_file_name("\xff"), "_");
}

// Two names of 255 bytes that differ at their end, one with a character
// of two bytes across the cut; the same name in another case; a device.
TEST(Text, GivesEachStudentAFolderOfItsOwn)
{
    const std::string long_a = std::string(99, 'a') + "\xc3\xa9" + std::string(154, 'x');
    const std::string long_b = std::string(99, 'a') + "\xc3\xa9" + std::string(153, 'x') + "y";
    const std::vector<std::string> folders =
        check::student_folders({"Alice", "alice", "ALICE", long_a, long_b, "con", "Zo\xc3\x89", "zo\xc3\xa9"});
    ASSERT_EQ(folders.size(), 8U);
    EXPECT_EQ(folders[0], "Alice");
    EXPECT_EQ(folders[1], "alice-2");
    EXPECT_EQ(folders[2], "ALICE-3");
    EXPECT_EQ(folders[3].substr(0, 100), std::string(99, 'a') + "-");
    EXPECT_EQ(folders[3].size(), 108U);
    EXPECT_EQ(folders[4].size(), 108U);
    EXPECT_NE(folders[3], folders[4]);
    EXPECT_EQ(folders[5], "_con");
    EXPECT_EQ(folders[6], "Zo\xc3\x89");
    EXPECT_EQ(folders[7], "zo\xc3\xa9-2");
}

TEST(Text, SplitsKeepingEmptyPieces)
{
    EXPECT_EQ(check::split("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(check::split("", ','), (std::vector<std::string>{""}));
}

} // namespace
