// The intake of a check: which students a folder holds, which file of each
// is each program of the exercise (under its own name or a student's
// spelling, at the top of their folder or in a Visual Studio project of
// the program's name), what else was handed in and not taken, which links
// were refused, and a source's text as a compiler should read it.
#pragma once

#include "door.hpp"
#include "verdict.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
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
// "Unicode") as UTF-8, as Visual Studio reads it; anything else that is
// no UTF-8 as Windows-1252, as Visual Studio reads a file without a byte
// order mark on a Western system. `note` says what was done.
struct Decoded {
    std::string text;
    std::string note;
};
Decoded decode_source(std::string_view bytes);

// A header, or a file that a source includes as one (".inc"): given to
// the compiler beside the sources of its folder.
bool is_header(std::string_view name);

// Whether a source's text defines a function `main` (a declaration, a
// comment or a string that names it does not).
bool defines_main(std::string_view text);

// A name in Unicode's composed form (NFC): a Mac writes "é" as "e" and
// its accent, a keyboard types it as one character. Whether two names
// are the same once both are so written.
std::string composed(std::string_view name);
bool same_name(std::string_view a, std::string_view b);

// What is read of a student's, at most: a source, a header (and how many
// beside a source), the other sources beside a program's that define no
// main, a built program.
constexpr std::uint64_t largest_source = std::uint64_t{1} << 20;
constexpr std::uint64_t largest_header = std::uint64_t{1} << 20;
constexpr std::size_t most_headers = 64;
constexpr std::size_t most_sources = 16;
constexpr std::uint64_t largest_built = std::uint64_t{16} << 20;

// One file taken as a program: checked through its student's door, and
// read through it again, once, by the compile or the copy of a built
// program.
struct Taken {
    std::string program;
    std::string file;                 // relative to the door's folder, as named: what the door opens
    std::string shown;                // as the student's folder names it: an archive's name before `file` if in one
    std::shared_ptr<const Door> door; // the student's folder, or an archive in it
    std::vector<std::string> headers; // a source's: those beside it given to its compile, relative too
    std::vector<std::string> sources; // a source's: those beside it that define no main, compiled with it
    HandIn::Language language = HandIn::Language::none;
    std::string note;                 // how its name differs, what else stood beside it
    std::uint64_t device = 0;         // which file it was when checked
    std::uint64_t inode = 0;
};

// One student's folder, as the intake found it.
struct StudentFolder {
    std::string name;               // the folder's name; empty for the one student of a check that is no class's
    std::filesystem::path path;     // where it is, links followed: for the words of a refusal only
    std::shared_ptr<const Door> door;
    std::vector<Taken> taken;       // in the exercise's order, those found
    std::vector<std::string> ignored; // each "name: why"
    std::vector<std::string> notes;
    // Each program of the exercise that none was taken as, where something
    // came near it: why not ("only a Windows program", "an archive not
    // opened", "squared.c.txt may be it: ...").
    std::map<std::string, std::string> absent;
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
// folders, each a student's; a learning platform's folders of one person
// ("Dupont Marie_12345_assignsubmission_file_") are one student of the
// person's name, its online text passed over. In a student's folder,
// folders of no program's name are searched too (a bounded depth), and
// archives opened through the door. A student's folder that is a link is
// followed only where it stays inside the class's folder and does not
// lead into another student's. Everything in a student's folder is seen
// through their door: a link that leads out of it, anything but a regular
// file, a built program past its bound, is refused and said (as a header
// beside a source past the bound or the count). Two students whose taken
// files are the same file are said too. Throws if `folder` is no folder.
Intake take_in(const std::filesystem::path& folder, const IntakeOptions& options);

// The same from a folder already opened (a teacher's download as one
// archive); one folder alone at its top that holds the students' is
// passed through.
Intake take_in(const std::shared_ptr<const Door>& root, const IntakeOptions& options);

} // namespace check
