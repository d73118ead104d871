#include "intake.hpp"

#include "exercise/labels.hpp"
#include "text.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <system_error>

namespace check {
namespace {

namespace fs = std::filesystem;

// How deep a project or build folder is searched.
constexpr int deepest = 3;

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// The last name of a relative path, and the folder before it.
std::string base_of(const std::string& relative)
{
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

std::string folder_of(const std::string& relative)
{
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

struct Entry {
    std::string name;     // UTF-8, as named
    std::string relative; // from the door's folder
    bool directory = false;
    bool link = false;
    std::string refused;  // a link that the door does not follow: why
};

// A folder's entries, seen through `door`, sorted by name; a folder that
// cannot be listed has none.
std::vector<Entry> entries_of(const Door& door, const std::string& relative)
{
    std::vector<Entry> entries;
    for (Door::Entry& entry : door.list(relative).entries) {
        entries.push_back({.name = entry.name,
                           .relative = joined(relative, entry.name),
                           .directory = entry.directory,
                           .link = entry.link,
                           .refused = std::move(entry.refused)});
    }
    return entries;
}

// Whether `path` is `folder` or within it.
bool within(const fs::path& path, const fs::path& folder)
{
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

fs::path real(const fs::path& path)
{
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    return error ? fs::path() : resolved;
}

std::string stem_of(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::string extension_of(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string() : std::string(name.substr(dot));
}

bool is_source(HandIn::Language language)
{
    return language == HandIn::Language::c || language == HandIn::Language::cpp;
}

bool results_folder(const Door& door, const std::string& folder)
{
    Door::File results = door.open_file(folder + "/results.json");
    return results.refused.empty() &&
           results.start(200).find("\"checker\": \"check-hand-ins\"") != std::string::npos;
}

// Every file below the folder `relative` of `door`'s, down to `deepest`,
// but in build folders when `skip_builds`: each as its path from the
// door's folder.
void files_below(const Door& door, const std::string& relative, int depth, bool skip_builds,
                 std::vector<std::string>& into)
{
    for (const Entry& entry : entries_of(door, relative)) {
        if (entry.directory) {
            if (depth < deepest && !entry.link && !(skip_builds && build_folder(entry.name))) {
                files_below(door, entry.relative, depth + 1, skip_builds, into);
            }
        } else {
            into.push_back(entry.relative);
        }
    }
}

// A file found that could be a program.
struct Candidate {
    int rank; // lower first: a source before a built program, its own name before a spelling
    Taken taken;
};

class StudentIntake {
public:
    StudentIntake(StudentFolder& student, std::vector<std::pair<std::string, fs::path>> others,
                  const IntakeOptions& options)
        : student_(student), door_(*student.door), others_(std::move(others)), options_(options)
    {
    }

    void run()
    {
        for (const Entry& entry : entries_of(door_, "")) {
            if (entry.directory) {
                folder(entry);
            } else if (!entry.refused.empty()) {
                ignore(entry.name, refusal(entry.relative, entry.refused));
            } else {
                file(entry.relative, 0);
            }
        }
        choose();
        give_headers();
    }

private:
    bool wanted(const std::string& program) const
    {
        return options_.programs.empty() ||
               std::find(options_.programs.begin(), options_.programs.end(), program) != options_.programs.end();
    }

    // A refusal of the door's in words: where a link leads into another
    // student's folder, whose (found by the path, for the words alone).
    std::string refusal(const std::string& relative, const std::string& why) const
    {
        if (why == Door::link_out) {
            std::error_code error;
            const fs::path target = fs::weakly_canonical(student_.path / path_of(relative), error);
            for (const auto& [other, folder] : others_) {
                if (!error && within(target, folder)) {
                    return "refused: a link into " + other + "'s folder";
                }
            }
        }
        return "refused: " + (why == "nothing there" ? std::string("a link to nothing there") : why);
    }

    void ignore(const std::string& name, const std::string& why)
    {
        const std::string line = name + ": " + why;
        if (std::find(student_.ignored.begin(), student_.ignored.end(), line) == student_.ignored.end()) {
            student_.ignored.push_back(line);
        }
    }

    // The headers of a folder, each opened through the door: those given
    // to the compile of a source there, at most `most_headers` of them in
    // the order of their names, and those not, with why.
    struct Headers {
        std::vector<std::string> given;
        std::vector<std::pair<std::string, std::string>> not_given;
    };
    const Headers& headers_in(const std::string& folder)
    {
        const auto known = headers_.find(folder);
        if (known != headers_.end()) {
            return known->second;
        }
        Headers headers;
        for (const Entry& entry : entries_of(door_, folder)) {
            if (entry.directory || !is_header(entry.name)) {
                continue;
            }
            const Door::File opened = door_.open_file(entry.relative, largest_header);
            if (!opened.refused.empty()) {
                headers.not_given.emplace_back(entry.relative, refusal(entry.relative, opened.refused));
            } else if (headers.given.size() == most_headers) {
                headers.not_given.emplace_back(entry.relative, "not given to the compiler: " +
                                                                   std::to_string(most_headers) +
                                                                   " headers beside a source are, at most");
            } else {
                headers.given.push_back(entry.relative);
            }
        }
        return headers_.emplace(folder, std::move(headers)).first->second;
    }

    // A file at the top of the student's folder (`from` 0) or found in a
    // project or build folder (a higher rank), taken as `as_program` if
    // given, else as the program its name names; opened through the door
    // first, which may refuse it.
    void file(const std::string& name, int from, std::optional<std::string> as_program = std::nullopt)
    {
        const std::string base = base_of(name);
        const HandIn::Language language = language_of(path_of(base), options_.windows);
        const std::optional<std::string> program = as_program ? as_program : program_named(stem_of(base));
        if (language == HandIn::Language::none || !program) {
            const std::string extension = lower(extension_of(base));
            if (program && extension == ".exe" && !options_.windows) {
                ignore(name, "a Windows program (a check with --windows runs it)");
            } else if (program && extension.empty() && options_.windows) {
                ignore(name, "no Windows program (one ends in .exe)");
            } else if (from == 0 && is_header(base)) {
                const Headers& headers = headers_in("");
                const auto refused = std::find_if(headers.not_given.begin(), headers.not_given.end(),
                                                  [&](const auto& header) { return header.first == name; });
                ignore(name, refused != headers.not_given.end() ? refused->second
                                                                : "a header, given to the compiler beside the sources");
            } else if (from == 0) {
                ignore(name, "no program of the exercise");
            }
            return;
        }
        if (!wanted(*program)) {
            ignore(name, "not checked (not among --only's programs)");
            return;
        }
        const bool built = language == HandIn::Language::built;
        // A source's size is the compile's to tell, as it does not compile.
        const Door::File opened = door_.open_file(name, built ? largest_built : UINT64_MAX);
        if (!opened.refused.empty()) {
            ignore(name, refusal(name, opened.refused));
            return;
        }
        const std::string exact = *program + (language == HandIn::Language::c     ? ".c"
                                              : language == HandIn::Language::cpp ? ".cpp"
                                              : options_.windows                  ? ".exe"
                                                                                  : "");
        const int rank = (built ? 3 : 0) + (from > 0 ? 2 : base == exact ? 0 : 1);
        std::string note;
        if (from == 0 && base != exact) {
            note = "checked as " + exact;
        }
        candidates_.push_back({rank, Taken{.program = *program, .file = name, .door = student_.door, .headers = {},
                                           .language = language, .note = note, .device = opened.device,
                                           .inode = opened.inode}});
    }

    void folder(const Entry& entry)
    {
        const std::string name = entry.name + "/";
        if (!entry.refused.empty()) {
            ignore(name, refusal(entry.relative, entry.refused));
            return;
        }
        if (build_folder(entry.name)) {
            // Programs built there, each below the sources and the programs
            // at the top; nothing else of it is taken.
            std::vector<std::string> files;
            files_below(door_, entry.relative, 1, false, files);
            for (const std::string& file_name : files) {
                if (language_of(path_of(base_of(file_name)), options_.windows) == HandIn::Language::built) {
                    this->file(file_name, 2);
                }
            }
            ignore(name, "a folder of a build or an editor's");
            return;
        }
        const std::optional<std::string> program = program_named(entry.name);
        if (!program) {
            ignore(name, "a folder, no program of the exercise");
            return;
        }
        // A Visual Studio project of the program's name: its one source, or
        // the one of the program's name, is the program; programs built
        // in its build folders come after it.
        for (const Entry& inner : entries_of(door_, entry.relative)) {
            if (inner.directory && build_folder(inner.name)) {
                std::string built = name;
                built.append(inner.name).append(1, '/');
                ignore(built, "a folder of a build or an editor's");
            }
        }
        std::vector<std::string> files;
        files_below(door_, entry.relative, 1, true, files);
        std::vector<std::string> sources;
        std::vector<std::string> others;
        for (const std::string& file_name : files) {
            if (is_source(language_of(path_of(base_of(file_name)), options_.windows))) {
                sources.push_back(file_name);
            } else {
                others.push_back(file_name.substr(name.size()));
            }
        }
        std::vector<std::string> built;
        files_below(door_, entry.relative, 1, false, built);
        for (const std::string& file_name : built) {
            if (language_of(path_of(base_of(file_name)), options_.windows) == HandIn::Language::built &&
                program_named(stem_of(base_of(file_name))) == program) {
                this->file(file_name, 2);
            }
        }
        const auto own = std::find_if(sources.begin(), sources.end(), [&](const std::string& source) {
            return program_named(stem_of(base_of(source))) == program;
        });
        if (sources.size() == 1 || own != sources.end()) {
            const std::string& file_name = own != sources.end() ? *own : sources.front();
            const std::size_t before = candidates_.size();
            this->file(file_name, 1, program);
            if (candidates_.size() > before) {
                candidates_.back().taken.note = "from the Visual Studio project " + name;
            }
            for (const std::string& other_name : sources) {
                if (other_name != file_name) {
                    ignore(other_name, "another source in the project " + name + ", " + file_name + ", was checked");
                }
            }
        } else if (!sources.empty()) {
            ignore(name, "a project of " + *program + " with " + std::to_string(sources.size()) +
                             " sources, none named after it");
        }
        if (!others.empty()) {
            std::vector<std::string> listed(others.begin(), others.begin() + static_cast<long>(std::min<std::size_t>(others.size(), 4)));
            std::string list;
            for (const std::string& other : listed) {
                list += (list.empty() ? "" : ", ") + other;
            }
            ignore(name, std::to_string(others.size()) + (others.size() == 1 ? " other file" : " other files") + " (" +
                             list + (others.size() > listed.size() ? ", ..." : "") + ")");
        }
    }

    // Each program's first candidate is taken; the others are said.
    void choose()
    {
        std::stable_sort(candidates_.begin(), candidates_.end(),
                         [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
        for (const std::string& program : exercise::program_names()) {
            std::vector<Candidate*> mine;
            for (Candidate& candidate : candidates_) {
                if (candidate.taken.program == program) {
                    mine.push_back(&candidate);
                }
            }
            if (mine.empty()) {
                continue;
            }
            Taken taken = mine.front()->taken;
            for (std::size_t i = 1; i < mine.size(); ++i) {
                const std::string& other = mine[i]->taken.file;
                taken.note += (taken.note.empty() ? "" : "; ") + other + " beside it not checked";
                ignore(other, "another file of " + program + ", " + taken.file + ", was checked");
            }
            student_.taken.push_back(taken);
        }
    }

    // Each source taken, the headers beside it that its compile is given;
    // those not given in a project's folder said (at the top, each header
    // is said as it is found).
    void give_headers()
    {
        for (Taken& taken : student_.taken) {
            if (!is_source(taken.language)) {
                continue;
            }
            const std::string folder = folder_of(taken.file);
            const Headers& headers = headers_in(folder);
            taken.headers = headers.given;
            if (!folder.empty()) {
                for (const auto& [header, why] : headers.not_given) {
                    ignore(header, why);
                }
            }
        }
    }

    StudentFolder& student_;
    const Door& door_;
    std::vector<std::pair<std::string, fs::path>> others_; // the other students' names and real folders
    const IntakeOptions& options_;
    std::vector<Candidate> candidates_;
    std::map<std::string, Headers> headers_;
};

// Whether a folder holds hand-ins of its own: a program of the exercise as
// a file, a solution file, or a project folder of a program's name.
bool holds_hand_ins(const Door& door, const std::vector<Entry>& entries, bool windows)
{
    for (const Entry& entry : entries) {
        if (entry.directory) {
            if (program_named(entry.name) && !build_folder(entry.name)) {
                std::vector<std::string> files;
                files_below(door, entry.relative, 1, true, files);
                for (const std::string& name : files) {
                    if (is_source(language_of(path_of(base_of(name)), windows))) {
                        return true;
                    }
                }
            }
        } else if (lower(extension_of(entry.name)) == ".sln" ||
                   (program_named(stem_of(entry.name)) &&
                    language_of(path_of(entry.name), windows) != HandIn::Language::none)) {
            return true;
        }
    }
    return false;
}

// Says, for each pair of students whose taken files are the same file.
void same_files(std::vector<StudentFolder>& students)
{
    for (std::size_t a = 0; a < students.size(); ++a) {
        for (std::size_t b = a + 1; b < students.size(); ++b) {
            for (const Taken& mine : students[a].taken) {
                for (const Taken& theirs : students[b].taken) {
                    if (mine.device == theirs.device && mine.inode == theirs.inode) {
                        students[a].notes.push_back(mine.file + " is the same file as " + students[b].name + "'s " +
                                                    theirs.file);
                        students[b].notes.push_back(theirs.file + " is the same file as " + students[a].name + "'s " +
                                                    mine.file);
                    }
                }
            }
        }
    }
}

} // namespace

std::optional<std::string> program_named(std::string_view stem)
{
    // Lower case, each run of blanks, dashes and underscores one dash.
    std::string name;
    for (const char c : lower(stem)) {
        if (c == ' ' || c == '_' || c == '-') {
            if (!name.empty() && name.back() != '-') {
                name += '-';
            }
        } else {
            name += c;
        }
    }
    while (!name.empty() && name.back() == '-') {
        name.pop_back();
    }
    for (const std::string& program : exercise::program_names()) {
        if (program == name) {
            return program;
        }
    }
    return std::nullopt;
}

HandIn::Language language_of(const fs::path& file, bool windows)
{
    const std::string name = utf8(file.filename());
    const std::string extension = extension_of(name);
    const std::string lowered = lower(extension);
    if (lowered == ".c") {
        return HandIn::Language::c;
    }
    if (lowered == ".cpp" || lowered == ".cc" || lowered == ".cxx" || lowered == ".c++") {
        return HandIn::Language::cpp;
    }
    if (windows ? lowered == ".exe" : extension.empty()) {
        return HandIn::Language::built;
    }
    return HandIn::Language::none;
}

bool is_header(std::string_view name)
{
    const std::string extension = lower(extension_of(name));
    return extension == ".h" || extension == ".hpp" || extension == ".hh" || extension == ".hxx" ||
           extension == ".inc";
}

bool build_folder(std::string_view name)
{
    const std::string lowered = lower(name);
    for (const char* build : {"x64", "x86", "win32", "arm64", "debug", "release", "bin", "obj", "build", "out",
                              "node_modules", "__macosx"}) {
        if (lowered == build) {
            return true;
        }
    }
    return lowered.starts_with(".") || lowered.starts_with("cmake-build-");
}

Decoded decode_source(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return {std::string(bytes.substr(3)), ""};
    }
    const bool little = bytes.starts_with("\xFF\xFE");
    const bool big = bytes.starts_with("\xFE\xFF");
    if (!little && !big) {
        return {std::string(bytes), ""};
    }
    std::string text;
    const auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(little ? first | (second << 8) : (first << 8) | second);
    };
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        const char32_t code = unit(at);
        if (code >= 0xD800 && code < 0xDC00 && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
            append_utf8(text, 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00));
            at += 2;
        } else if (code >= 0xD800 && code < 0xE000) {
            append_utf8(text, 0xFFFD);
        } else {
            append_utf8(text, code);
        }
    }
    return {text, "saved as UTF-16 (Notepad's \"Unicode\"): read as UTF-8, as Visual Studio reads it"};
}

namespace {

// A list of what was not taken, bounded: a folder of many thousand files
// (a small zip) would otherwise make every result file as long.
void bounded(std::vector<std::string>& listed)
{
    constexpr std::size_t most = 100;
    if (listed.size() > most) {
        const std::size_t more = listed.size() - (most - 1);
        listed.resize(most - 1);
        listed.push_back(std::to_string(more) + " more: not listed one by one");
    }
}

} // namespace

Intake take_in(const fs::path& folder, const IntakeOptions& options)
{
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw std::runtime_error(utf8(folder) + " is not a folder");
    }
    const fs::path root = real(folder);
    const std::shared_ptr<const Door> door = Door::open(root);
    const std::vector<Entry> entries = entries_of(*door, "");
    Intake intake;
    bool is_class = false;
    switch (options.shape) {
    case IntakeOptions::Shape::class_folder:
        is_class = true;
        break;
    case IntakeOptions::Shape::student_folder:
        break;
    case IntakeOptions::Shape::guess:
        is_class = !holds_hand_ins(*door, entries, options.windows) &&
                   std::any_of(entries.begin(), entries.end(),
                               [](const Entry& entry) { return entry.directory && !build_folder(entry.name); });
        break;
    }
    intake.is_class = is_class;
    if (!is_class) {
        intake.students.push_back({.name = "", .path = root, .door = door, .taken = {}, .ignored = {}, .notes = {}, .absent = {}});
        StudentIntake(intake.students.front(), {}, options).run();
        bounded(intake.students.front().ignored);
        return intake;
    }

    // The students first, each with their real folder, for links between them.
    std::vector<std::pair<std::string, fs::path>> folders;
    for (const Entry& entry : entries) {
        if (!entry.directory) {
            intake.ignored.push_back(entry.name + ": a file of the class's folder, in no student's");
        } else if (build_folder(entry.name)) {
            intake.ignored.push_back(entry.name + "/: a folder of a build or an editor's, no student's");
        } else if (results_folder(*door, entry.name)) {
            intake.ignored.push_back(entry.name + "/: the results of an earlier check");
        } else {
            folders.emplace_back(entry.name, real(root / path_of(entry.name)));
        }
    }
    for (const Entry& entry : entries) {
        const auto mine = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == entry.name; });
        if (mine == folders.end()) {
            continue;
        }
        if (entry.link) {
            std::string why;
            if (mine->second.empty()) {
                why = "a link to nothing there";
            } else if (!within(mine->second, root)) {
                why = "a link to a folder outside the class's folder";
            }
            for (const auto& [other, path] : folders) {
                if (other != entry.name && !path.empty() && within(mine->second, path)) {
                    why = "a link into " + other + "'s folder";
                }
            }
            if (!why.empty()) {
                intake.ignored.push_back(entry.name + "/: refused: " + why);
                mine->second.clear();
                continue;
            }
        }
        if (!options.only_students.empty() &&
            std::find(options.only_students.begin(), options.only_students.end(), entry.name) ==
                options.only_students.end()) {
            continue;
        }
        // Opened through the class's door: a folder swapped for a link
        // since it was looked at still leads nowhere out of the class.
        std::string refused;
        std::shared_ptr<const Door> own = door->folder(entry.name, refused);
        if (!own) {
            intake.ignored.push_back(entry.name + "/: refused: " + refused);
            continue;
        }
        intake.students.push_back(
            {.name = entry.name, .path = mine->second, .door = own, .taken = {}, .ignored = {}, .notes = {}, .absent = {}});
    }
    for (StudentFolder& student : intake.students) {
        std::vector<std::pair<std::string, fs::path>> others;
        for (const auto& [other, path] : folders) {
            if (other != student.name && !path.empty() && path != student.path) {
                others.emplace_back(other, path);
            }
        }
        StudentIntake(student, others, options).run();
        bounded(student.ignored);
    }
    bounded(intake.ignored);
    same_files(intake.students);
    return intake;
}

} // namespace check
