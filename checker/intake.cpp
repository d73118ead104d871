#include "intake.hpp"

#include "exercise/labels.hpp"
#include "text.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace check {
namespace {

namespace fs = std::filesystem;

// How deep a project or build folder is searched.
constexpr int deepest = 3;
// The largest source that is read.
constexpr std::uintmax_t largest_source = std::uintmax_t{1} << 20;

std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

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

struct Entry {
    std::string name; // UTF-8, as named
    fs::path path;
    bool directory = false;
    bool link = false;
};

// A folder's entries, sorted by name, each read once; those that cannot be
// read are left out.
std::vector<Entry> entries_of(const fs::path& folder)
{
    std::vector<Entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const fs::directory_entry& entry = *it;
        entries.push_back({.name = utf8(entry.path().filename()),
                           .path = entry.path(),
                           .directory = entry.is_directory(ignored),
                           .link = entry.is_symlink(ignored)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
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

bool results_folder(const fs::path& folder)
{
    std::ifstream in(folder / "results.json", std::ios::binary);
    std::string start(200, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    return start.find("\"checker\": \"check-hand-ins\"") != std::string::npos;
}

// Every file below `folder`, down to `deepest`, but in build folders when
// `skip_builds`: each with its path relative to `folder`.
void files_below(const fs::path& folder, const std::string& relative, int depth, bool skip_builds,
                 std::vector<std::pair<std::string, fs::path>>& into)
{
    for (const Entry& entry : entries_of(folder)) {
        const std::string name = relative.empty() ? entry.name : relative + "/" + entry.name;
        if (entry.directory) {
            if (depth < deepest && !entry.link && !(skip_builds && build_folder(entry.name))) {
                files_below(entry.path, name, depth + 1, skip_builds, into);
            }
        } else {
            into.emplace_back(name, entry.path);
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
    // `boundary`: the class's folder, or the student's checked alone.
    StudentIntake(StudentFolder& student, const fs::path& boundary, bool in_class,
                  std::vector<std::pair<std::string, fs::path>> others, const IntakeOptions& options)
        : student_(student), boundary_(boundary), in_class_(in_class), others_(std::move(others)), options_(options)
    {
    }

    void run()
    {
        for (const Entry& entry : entries_of(student_.path)) {
            if (entry.directory) {
                folder(entry);
            } else {
                file(entry.name, entry.path, entry.link, 0);
            }
        }
        choose();
    }

private:
    bool wanted(const std::string& program) const
    {
        return options_.programs.empty() ||
               std::find(options_.programs.begin(), options_.programs.end(), program) != options_.programs.end();
    }

    // Whether a link may be followed: it stays inside the boundary and
    // leads into no other student's folder. Else it is said why not.
    std::optional<std::string> refused(const fs::path& path) const
    {
        const fs::path target = real(path);
        if (target.empty()) {
            return "refused: a link to nothing there";
        }
        for (const auto& [other, folder] : others_) {
            if (within(target, folder)) {
                return "refused: a link into " + other + "'s folder";
            }
        }
        if (!within(target, boundary_)) {
            return std::string("refused: a link to a file outside the ") + (in_class_ ? "class's" : "student's") +
                   " folder";
        }
        return std::nullopt;
    }

    void ignore(const std::string& name, const std::string& why) { student_.ignored.push_back(name + ": " + why); }

    // A file at the top of the student's folder (`from` 0) or found in a
    // project or build folder (a higher rank), taken as `as_program` if
    // given, else as the program its name names.
    void file(const std::string& name, const fs::path& path, bool link, int from,
              std::optional<std::string> as_program = std::nullopt)
    {
        if (link) {
            if (const std::optional<std::string> why = refused(path)) {
                ignore(name, *why);
                return;
            }
        }
        const std::string base = utf8(fs::path(path).filename());
        const HandIn::Language language = language_of(path, options_.windows);
        const std::optional<std::string> program = as_program ? as_program : program_named(stem_of(base));
        if (language == HandIn::Language::none || !program) {
            const std::string extension = lower(extension_of(base));
            if (program && extension == ".exe" && !options_.windows) {
                ignore(name, "a Windows program (a check with --windows runs it)");
            } else if (program && extension.empty() && options_.windows) {
                ignore(name, "no Windows program (one ends in .exe)");
            } else if (extension == ".h" || extension == ".hpp" || extension == ".hh" || extension == ".hxx") {
                ignore(name, "a header, given to the compiler beside the sources");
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
        const std::string exact = *program + (language == HandIn::Language::c     ? ".c"
                                              : language == HandIn::Language::cpp ? ".cpp"
                                              : options_.windows                  ? ".exe"
                                                                                  : "");
        const int rank = (built ? 3 : 0) + (from > 0 ? 2 : base == exact ? 0 : 1);
        std::string note;
        if (from == 0 && base != exact) {
            note = "checked as " + exact;
        }
        candidates_.push_back({rank, Taken{.program = *program, .file = name, .path = path, .language = language,
                                           .note = note}});
    }

    void folder(const Entry& entry)
    {
        const std::string name = entry.name + "/";
        if (entry.link) {
            if (const std::optional<std::string> why = refused(entry.path)) {
                ignore(name, *why);
                return;
            }
        }
        if (build_folder(entry.name)) {
            // Programs built there, each below the sources and the programs
            // at the top; nothing else of it is taken.
            std::vector<std::pair<std::string, fs::path>> files;
            files_below(entry.path, entry.name, 1, false, files);
            for (const auto& [file_name, path] : files) {
                if (language_of(path, options_.windows) == HandIn::Language::built) {
                    this->file(file_name, path, false, 2);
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
        for (const Entry& inner : entries_of(entry.path)) {
            if (inner.directory && build_folder(inner.name)) {
                std::string built = name;
                built.append(inner.name).append(1, '/');
                ignore(built, "a folder of a build or an editor's");
            }
        }
        std::vector<std::pair<std::string, fs::path>> files;
        files_below(entry.path, entry.name, 1, true, files);
        std::vector<std::pair<std::string, fs::path>> sources;
        std::vector<std::string> others;
        for (const auto& [file_name, path] : files) {
            if (is_source(language_of(path, options_.windows))) {
                sources.emplace_back(file_name, path);
            } else {
                others.push_back(file_name.substr(name.size()));
            }
        }
        std::vector<std::pair<std::string, fs::path>> built;
        files_below(entry.path, entry.name, 1, false, built);
        for (const auto& [file_name, path] : built) {
            if (language_of(path, options_.windows) == HandIn::Language::built &&
                program_named(stem_of(utf8(path.filename()))) == program) {
                this->file(file_name, path, false, 2);
            }
        }
        const auto own = std::find_if(sources.begin(), sources.end(), [&](const auto& source) {
            return program_named(stem_of(utf8(source.second.filename()))) == program;
        });
        if (sources.size() == 1 || own != sources.end()) {
            const auto& [file_name, path] = own != sources.end() ? *own : sources.front();
            const std::size_t before = candidates_.size();
            this->file(file_name, path, false, 1, program);
            if (candidates_.size() > before) {
                candidates_.back().taken.note = "from the Visual Studio project " + name;
            }
            for (const auto& [other_name, other_path] : sources) {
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

    StudentFolder& student_;
    fs::path boundary_;
    bool in_class_;
    std::vector<std::pair<std::string, fs::path>> others_; // the other students' names and real folders
    const IntakeOptions& options_;
    std::vector<Candidate> candidates_;
};

// Whether a folder holds hand-ins of its own: a program of the exercise as
// a file, a solution file, or a project folder of a program's name.
bool holds_hand_ins(const std::vector<Entry>& entries, bool windows)
{
    for (const Entry& entry : entries) {
        if (entry.directory) {
            if (program_named(entry.name) && !build_folder(entry.name)) {
                std::vector<std::pair<std::string, fs::path>> files;
                files_below(entry.path, entry.name, 1, true, files);
                for (const auto& [name, path] : files) {
                    if (is_source(language_of(path, windows))) {
                        return true;
                    }
                }
            }
        } else if (lower(extension_of(entry.name)) == ".sln" ||
                   (program_named(stem_of(entry.name)) && language_of(entry.path, windows) != HandIn::Language::none)) {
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
                    std::error_code error;
                    if (fs::file_size(mine.path, error) == fs::file_size(theirs.path, error) && !error &&
                        fs::equivalent(mine.path, theirs.path, error) && !error) {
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

Intake take_in(const fs::path& folder, const IntakeOptions& options)
{
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw std::runtime_error(utf8(folder) + " is not a folder");
    }
    const fs::path root = real(folder);
    const std::vector<Entry> entries = entries_of(root);
    Intake intake;
    bool is_class = false;
    switch (options.shape) {
    case IntakeOptions::Shape::class_folder:
        is_class = true;
        break;
    case IntakeOptions::Shape::student_folder:
        break;
    case IntakeOptions::Shape::guess:
        is_class = !holds_hand_ins(entries, options.windows) &&
                   std::any_of(entries.begin(), entries.end(),
                               [](const Entry& entry) { return entry.directory && !build_folder(entry.name); });
        break;
    }
    intake.is_class = is_class;
    if (!is_class) {
        intake.students.push_back({.name = "", .path = root, .taken = {}, .ignored = {}, .notes = {}});
        StudentIntake(intake.students.front(), root, false, {}, options).run();
        return intake;
    }

    // The students first, each with their real folder, for links between them.
    std::vector<std::pair<std::string, fs::path>> folders;
    for (const Entry& entry : entries) {
        if (!entry.directory) {
            intake.ignored.push_back(entry.name + ": a file of the class's folder, in no student's");
        } else if (build_folder(entry.name)) {
            intake.ignored.push_back(entry.name + "/: a folder of a build or an editor's, no student's");
        } else if (results_folder(entry.path)) {
            intake.ignored.push_back(entry.name + "/: the results of an earlier check");
        } else {
            folders.emplace_back(entry.name, real(entry.path));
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
        intake.students.push_back({.name = entry.name, .path = mine->second, .taken = {}, .ignored = {}, .notes = {}});
    }
    for (StudentFolder& student : intake.students) {
        std::vector<std::pair<std::string, fs::path>> others;
        for (const auto& [other, path] : folders) {
            if (other != student.name && !path.empty() && path != student.path) {
                others.emplace_back(other, path);
            }
        }
        StudentIntake(student, root, true, others, options).run();
    }
    same_files(intake.students);
    return intake;
}

} // namespace check
