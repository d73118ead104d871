// How a compile's words are read: the first error as the error and the
// first warning as a warning, the source that gcc quotes under them read
// as neither; and why a compile failed, in plain words for what first-year
// students meet most, each from what the compiler said (gcc's, MinGW's and
// MSVC's words, as each wrote them) and the source's text.
#include "checker/build.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

struct Read {
    const char* name;
    std::string said;
    int warnings;
    const char* first_error;
    const char* first_warning;
};

const Read reads[] = {
    // The line that gcc quotes under the warning holds the student's
    // "error": the source, not the compiler's words.
    {"GccWarningThenError",
     "circle.c: In function 'main':\n"
     "circle.c:5:17: warning: format '%f' expects argument of type 'float *', but argument 2 has type 'double *' "
     "[-Wformat=]\n"
     "    5 |     if (scanf(\"%f\", &r) != 1) perror(\"circle: error: no radius\");\n"
     "      |                ~^   ~~\n"
     "      |                 |   |\n"
     "      |                 |   double *\n"
     "      |                 float *\n"
     "      |                %lf\n"
     "circle.c:6:22: error: expected ';' before 'return'\n"
     "    6 |     printf(\"%f\\n\", r)\n"
     "      |                      ^\n"
     "      |                      ;\n"
     "    7 |     return 0;\n"
     "      |     ~~~~~~            \n",
     1, "circle.c:6:22: error: expected ';' before 'return'",
     "circle.c:5:17: warning: format '%f' expects argument of type 'float *', but argument 2 has type 'double *' "
     "[-Wformat=]"},
    {"GccWarningThenLinkError",
     "product.c: In function 'main':\n"
     "product.c:7:9: warning: implicit declaration of function 'scanf_s'; did you mean 'scanf'? "
     "[-Wimplicit-function-declaration]\n"
     "    7 |         scanf_s(\"%d\", &num1);\n"
     "      |         ^~~~~~~\n"
     "      |         scanf\n"
     "/usr/bin/ld: /tmp/ccPHxQfS.o: in function `main':\n"
     "product.c:(.text.startup+0x25): undefined reference to `scanf_s'\n"
     "/usr/bin/ld: product.c:(.text.startup+0x42): undefined reference to `scanf_s'\n"
     "collect2: error: ld returned 1 exit status\n",
     1, "product.c:(.text.startup+0x25): undefined reference to `scanf_s'",
     "product.c:7:9: warning: implicit declaration of function 'scanf_s'; did you mean 'scanf'? "
     "[-Wimplicit-function-declaration]"},
    // A diagnostic's kind is the first mark in it.
    {"WarningNamingAnErrorAndErrorNamingAWarning",
     "x.c:3:9: warning: unused variable 'error' [-Wunused-variable]\n"
     "x.c:4:5: error: 'warning' undeclared (first use in this function)\n"
     "x.c:5:5: warning: statement with no effect: error: [-Wunused-value]\n",
     2, "x.c:4:5: error: 'warning' undeclared (first use in this function)",
     "x.c:3:9: warning: unused variable 'error' [-Wunused-variable]"},
    {"GccNoWarning",
     "conio.c:2:10: fatal error: conio.h: No such file or directory\n"
     "    2 | #include <conio.h>\n"
     "      |          ^~~~~~~~~\n"
     "compilation terminated.\n",
     0, "conio.c:2:10: fatal error: conio.h: No such file or directory", ""},
    {"MinGWLink",
     "/usr/bin/x86_64-w64-mingw32-ld: /usr/lib/gcc/x86_64-w64-mingw32/12-posix/../../../../x86_64-w64-mingw32/lib/"
     "libmingw32.a(lib64_libmingw32_a-crt0_c.o): in function `main':\n"
     "/build/./mingw-w64-crt/crt/crt0_c.c:18: undefined reference to `WinMain'\n"
     "collect2: error: ld returned 1 exit status\n",
     0, "/build/./mingw-w64-crt/crt/crt0_c.c:18: undefined reference to `WinMain'", ""},
    {"Assembler", "{standard input}:5: Error: file not found: /var/tmp/check-secret.txt\n", 0,
     "{standard input}:5: Error: file not found: /var/tmp/check-secret.txt", ""},
    // cl names the source first.
    {"MsvcWarningThenError",
     "circle.c\r\n"
     "circle.c(5): warning C4477: 'scanf' : format string '%f' requires an argument of type 'float *', but variadic "
     "argument 1 has type 'double *'\r\n"
     "circle.c(6): error C2143: syntax error: missing ';' before 'return'\r\n",
     1, "circle.c(6): error C2143: syntax error: missing ';' before 'return'",
     "circle.c(5): warning C4477: 'scanf' : format string '%f' requires an argument of type 'float *', but variadic "
     "argument 1 has type 'double *'"},
    {"MsvcLink",
     "product.c\r\n"
     "LIBCMT.lib(exe_main.obj) : error LNK2019: unresolved external symbol main referenced in function \"int "
     "__cdecl invoke_main(void)\" (?invoke_main@@YAHXZ)\r\n"
     "product.exe : fatal error LNK1120: 1 unresolved externals\r\n",
     0,
     "LIBCMT.lib(exe_main.obj) : error LNK2019: unresolved external symbol main referenced in function \"int "
     "__cdecl invoke_main(void)\" (?invoke_main@@YAHXZ)",
     ""},
};

void PrintTo(const Read& read, std::ostream* out)
{
    *out << read.name;
}

class CompilerWordsRead : public testing::TestWithParam<Read> {};

TEST_P(CompilerWordsRead, TellsTheFirstErrorFromTheFirstWarning)
{
    // cl's line ends, as the check reads them: without their carriage returns.
    std::string said = GetParam().said;
    std::erase(said, '\r');
    const check::CompilerWords words = check::read_compiler_words(said);
    EXPECT_EQ(words.warnings, GetParam().warnings);
    EXPECT_EQ(words.first_error, GetParam().first_error);
    EXPECT_EQ(words.first_warning, GetParam().first_warning);
}

INSTANTIATE_TEST_SUITE_P(Build, CompilerWordsRead, testing::ValuesIn(reads),
                         [](const auto& tested) { return std::string(tested.param.name); });

// gcc's words for an empty file, and MinGW's.
const std::string no_main_gcc = "/usr/bin/ld: /usr/lib/gcc/x86_64-linux-gnu/12/../../../x86_64-linux-gnu/Scrt1.o: in "
                                "function `_start':\n"
                                "(.text+0x17): undefined reference to `main'\n"
                                "collect2: error: ld returned 1 exit status\n";
const std::string no_main_mingw =
    "/usr/bin/x86_64-w64-mingw32-ld: /usr/lib/gcc/x86_64-w64-mingw32/12-posix/../../../../x86_64-w64-mingw32/lib/"
    "libmingw32.a(lib64_libmingw32_a-crt0_c.o): in function `main':\n"
    "/build/./mingw-w64-crt/crt/crt0_c.c:18: undefined reference to `WinMain'\n"
    "collect2: error: ld returned 1 exit status\n";
const std::string no_main_msvc = "product.c\n"
                                 "LIBCMT.lib(exe_main.obj) : error LNK2019: unresolved external symbol main referenced "
                                 "in function \"int __cdecl invoke_main(void)\" (?invoke_main@@YAHXZ)\n"
                                 "product.exe : fatal error LNK1120: 1 unresolved externals\n";
const std::string conio_gcc = "product.c:2:10: fatal error: conio.h: No such file or directory\n"
                              "    2 | #include <conio.h>\n"
                              "      |          ^~~~~~~~~\n"
                              "compilation terminated.\n";
const std::string scanf_s_gcc =
    "product.c: In function 'main':\n"
    "product.c:7:9: warning: implicit declaration of function 'scanf_s'; did you mean 'scanf'? "
    "[-Wimplicit-function-declaration]\n"
    "    7 |         scanf_s(\"%d\", &num1);\n"
    "      |         ^~~~~~~\n"
    "      |         scanf\n"
    "/usr/bin/ld: /tmp/ccPHxQfS.o: in function `main':\n"
    "product.c:(.text.startup+0x25): undefined reference to `scanf_s'\n"
    "collect2: error: ld returned 1 exit status\n";
const std::string stray_gcc = "product.c:1:3: error: stray '\\3' in program\n"
                              "    1 | PK<U+0003><U+0004><U+0014><U+0000>\n"
                              "      |   ^~~~~~~~\n";
const std::string a_program = "#include <stdio.h>\n\nint main()\n{\n    printf(\"enter the value of num1\\t\");\n";

struct Plain {
    const char* name;
    std::string said;
    std::string source;
    bool windows;
    const char* message;
};

const Plain plains[] = {
    {"EmptyFile", no_main_gcc, "", false, "the file is empty"},
    {"BlankFile", no_main_gcc, "\r\n\r\n  \t\r\n", false, "the file is empty"},
    {"EmptyFileMinGW", no_main_mingw, "", true, "the file is empty"},
    {"EmptyFileMsvc", no_main_msvc, "", true, "the file is empty"},
    {"NoMain", no_main_gcc, "int Main(void)\n{\n    return 0;\n}\n", false,
     "no main: a program starts at main, in lower case; (.text+0x17): undefined reference to `main'"},
    {"NoMainMsvc", no_main_msvc, "int Main(void)\n{\n    return 0;\n}\n", true,
     "no main: a program starts at main, in lower case; LIBCMT.lib(exe_main.obj) : error LNK2019: unresolved "
     "external symbol main referenced in function \"int __cdecl invoke_main(void)\" (?invoke_main@@YAHXZ)"},
    // A function missed in main is no main missed.
    {"MissedInMain",
     "product.c\nproduct.obj : error LNK2019: unresolved external symbol read_number referenced in function main\n",
     a_program, true,
     "product.obj : error LNK2019: unresolved external symbol read_number referenced in function main"},
    {"WordDocument", stray_gcc, "PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00"s, false,
     "not a text file: a Word document? save it as plain text"},
    {"OldWordDocument", "product.c:1:1: error: stray '\\320' in program\n",
     "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00"s, false, "not a text file: a Word document? save it as plain text"},
    {"NulBytes", "product.c:1:1: warning: null character(s) ignored\nproduct.c:1:2: error: expected identifier\n",
     "i\0n\0t\0 \0m\0a\0i\0n\0"s, false, "not a text file: a Word document? save it as plain text"},
    {"Conio", conio_gcc, "#include <stdio.h>\n#include <conio.h>\n", false,
     "conio.h is Windows' own (Turbo C): the exercise needs only stdio.h; product.c:2:10: fatal error: conio.h: No "
     "such file or directory"},
    {"GetchLinked", "getch.c:(.text.startup+0x15): undefined reference to `getch'\n", a_program, false,
     "conio.h is Windows' own (Turbo C): the exercise needs only stdio.h; getch.c:(.text.startup+0x15): undefined "
     "reference to `getch'"},
    {"GetchInCpp", "getch.cpp: In function 'int main()':\n"
                   "getch.cpp:5:5: error: 'getch' was not declared in this scope; did you mean 'getc'?\n",
     a_program, false,
     "conio.h is Windows' own (Turbo C): the exercise needs only stdio.h; getch.cpp:5:5: error: 'getch' was not "
     "declared in this scope; did you mean 'getc'?"},
    // getchar is stdio.h's: its words are the compiler's alone.
    {"GetcharIsNoGetch", "x.cpp:5:5: error: 'getchar' was not declared in this scope\n", a_program, false,
     "x.cpp:5:5: error: 'getchar' was not declared in this scope"},
    {"ScanfS", scanf_s_gcc, a_program, false,
     "scanf_s compiles on Windows (Visual Studio); check it with --windows, or use scanf; "
     "product.c:(.text.startup+0x25): undefined reference to `scanf_s'"},
    {"ScanfSInCpp", "product.cpp:7:9: error: 'scanf_s' was not declared in this scope; did you mean 'scanf'?\n",
     a_program, false,
     "scanf_s compiles on Windows (Visual Studio); check it with --windows, or use scanf; product.cpp:7:9: error: "
     "'scanf_s' was not declared in this scope; did you mean 'scanf'?"},
    // A Windows compiler that refuses scanf_s refuses it for another reason.
    {"ScanfSOnWindows", scanf_s_gcc, a_program, true,
     "product.c:(.text.startup+0x25): undefined reference to `scanf_s'"},
    {"AnyOtherError", "product.c:8:40: error: expected ';' before 'scanf'\n", a_program, false,
     "product.c:8:40: error: expected ';' before 'scanf'"},
    {"NoErrorMarked", "cc1: out of words\n", a_program, false, "cc1: out of words"},
};

void PrintTo(const Plain& plain, std::ostream* out)
{
    *out << plain.name;
}

class CompileRefused : public testing::TestWithParam<Plain> {};

TEST_P(CompileRefused, SaysWhyInPlainWords)
{
    const Plain& plain = GetParam();
    EXPECT_EQ(check::why_it_does_not_compile(check::read_compiler_words(plain.said), plain.source, plain.windows),
              plain.message);
}

INSTANTIATE_TEST_SUITE_P(Build, CompileRefused, testing::ValuesIn(plains),
                         [](const auto& tested) { return std::string(tested.param.name); });

} // namespace
