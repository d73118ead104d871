// The intake of a check: which students a folder holds, which file of each
// is each program of the exercise (under its own name or a student's
// spelling, at the top of their folder or in a Visual Studio project of
// the program's name), what else was handed in and not taken, which links
// were refused, and a source's text as a compiler should read it.
#pragma once

#include "verdict.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// The program of the exercise that a file's name (without its extension)
// names, in any case and with blanks, dashes or underscores between its
// words ("Circle short" is circle-short); none if it names none.
std::optional<std::string> program_named(std::string_view stem);

// What a file is, by its extension: a C source (".c", and ".C" too, which
// is C on Windows), a C++ source (".cpp", ".cc", ".cxx", ".c++", any case),
// a built program (none on Linux, ".exe" for Windows), or none of these.
HandIn::Language language_of(const std::filesystem::path& file, bool windows);

// A folder that holds a build or an editor's own files, not a hand-in:
// "x64", "Debug", ".vs", ".git" and the like.
bool build_folder(std::string_view name);

// A source's text, as the compiler is to read it: UTF-8 as it is, its
// byte order mark removed; UTF-16 with a byte order mark (Notepad's
// "Unicode") as UTF-8, as Visual Studio reads it. `note` says what was done.
struct Decoded {
    std::string text;
    std::string note;
};
Decoded decode_source(std::string_view bytes);

// One file taken as a program.
struct Taken {
    std::string program;
    std::string file;                // relative to the student's folder, as named
    std::filesystem::path path;      // the file itself, links followed
    HandIn::Language language = HandIn::Language::none;
    std::string note;                // how its name differs, what else stood beside it
};

// One student's folder, as the intake found it.
struct StudentFolder {
    std::string name;               // the folder's name; empty for the one student of a check that is no class's
    std::filesystem::path path;
    std::vector<Taken> taken;       // in the exercise's order, those found
    std::vector<std::string> ignored; // each "name: why"
    std::vector<std::string> notes;
};

// What a folder holds.
struct Intake {
    bool is_class = false;
    std::vector<StudentFolder> students;
    std::vector<std::string> ignored; // of a class's folder itself: what is no student's
};

struct IntakeOptions {
    enum class Shape { guess, class_folder, student_folder } shape = Shape::guess;
    bool windows = false;                   // built programs are Windows ones
    std::vector<std::string> programs;      // those to take; empty: all
    std::vector<std::string> only_students; // in a class, those to take; empty: all
};

// Reads `folder` once and finds its students and their hand-ins. A folder
// is one student's if it holds a program of the exercise, as a file of its
// own or a Visual Studio project (a folder of the program's name with its
// source, or a solution file), and a class's if it holds none but has
// folders, each a student's. A link, as a student's folder or as a file,
// is followed only where it stays inside the class's folder (or the
// student's, checked alone) and does not lead into another student's;
// else it is refused and said. Two students whose taken files are the same
// file are said too. Throws if `folder` is no folder.
Intake take_in(const std::filesystem::path& folder, const IntakeOptions& options);

} // namespace check
