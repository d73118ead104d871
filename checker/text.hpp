// Text that a student controls (folder and file names, a compiler's words,
// a program's output) as each place it goes to shows it safely: a
// terminal or a text file, a CSV cell that a spreadsheet opens, a Markdown
// table's cell, XML and JSON; and how wide a text stands on a terminal.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// The pieces of `text` between its separators, empty ones included.
std::vector<std::string> split(std::string_view text, char separator);

// `text` with every character that a terminal or an editor would act on
// rather than show written out: control characters (escape, carriage
// return, tab, delete, C1 controls, the bidirectional overrides) as \t,
// \r, \x1b, \u202e and so on, and each byte that is no part of UTF-8 as
// \xNN; a backslash stays as it is. With `keep_lines`, line ends stay.
std::string shown(std::string_view text, bool keep_lines = false);

// How many columns `text` (UTF-8, shown) takes on a terminal: one for
// each character, two for the wide ones of East Asian scripts, none for
// combining marks.
std::size_t display_width(std::string_view text);

// `text` padded with blanks to `width` columns, as display_width counts.
std::string padded(std::string_view text, std::size_t width);

// A CSV field: shown (controls, line ends and bytes that are no UTF-8
// escaped, as a terminal would need them: no raw line end in a cell),
// quoted where it holds a comma or a quote, each quote doubled; and, where
// a spreadsheet would read it as a formula (a leading =, +, - or @),
// behind an apostrophe.
std::string csv_field(std::string_view text);

// A Markdown table's cell: shown, in a code span (a fence of more
// backticks than it holds in a row), "|" escaped, so that nothing in it
// becomes a link, an image, HTML or markup, and the table stays whole.
std::string markdown_cell(std::string_view text);

// The check's own words in a Markdown table's cell (a verdict): shown,
// "|" escaped, <, > and & as entities.
std::string markdown_words(std::string_view text);

// XML character data or an attribute's value: shown, with <, >, &, " and '
// as entities.
std::string xml_text(std::string_view text);

// A JSON string, quotes included, its text as it is but for each byte
// that is no part of UTF-8, which reads as shown() writes it (\x92).
std::string json_string(std::string_view text);

// A code point, appended to `into` as UTF-8.
void append_utf8(std::string& into, char32_t code);

// Whether `text` is UTF-8 throughout: no stray byte, no overlong or
// surrogate form.
bool is_utf8(std::string_view text);

// A name that a folder can take on every system, for a student's folder
// of results: letters, digits and the blank, dot, dash and underscore of
// `name` (non-ASCII letters included), any other character as "_", never
// leading with a dot or a dash; "student" where nothing is left.
std::string safe_file_name(std::string_view name);

// The folders of results of a class's students, one for each name, in
// order: each name made safe (safe_file_name), no longer than 100 bytes
// (cut, with a hash of the whole name after it, so that two long names
// stay apart), none of Windows's reserved device names, and no two the
// same where a disk does not tell cases apart ("Alice", then "alice-2").
std::vector<std::string> student_folders(const std::vector<std::string>& names);

// A path's name as UTF-8, whatever the system's own encoding of names; and
// a path from a name in UTF-8.
std::string utf8(const std::filesystem::path& path);
std::filesystem::path path_of(const std::string& text);

} // namespace check
