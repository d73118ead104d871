#include "intake.hpp"

#include "exercise/labels.hpp"
#include "text.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cstdlib>
#include <uninorm.h>
#endif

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

// How deep a student's folders of no program's name are searched, and how
// many entries of them at most (the top of their folder is read whole): a
// wrapper folder (TP1/, TP1/src/) is found, a tree of thousands is not
// walked.
constexpr int deepest_wrapper = 4;
constexpr std::size_t most_files = 5000;

// A folder's name that says it is a copy of another: Windows' "TP1 -
// Copie", "TP1 - Copy", "Copy of TP1", "TP1 (2)".
bool copy_folder(std::string_view name)
{
    const std::string lowered = lower(name);
    if (lowered.starts_with("copy of ") || lowered.starts_with("copie de ")) {
        return true;
    }
    for (const char* copy : {" - copie", " - copy", " copie", " copy"}) {
        if (lowered.ends_with(copy) || lowered.find(std::string(copy) + " (") != std::string::npos) {
            return true;
        }
    }
    const std::size_t open = lowered.rfind(" (");
    return open != std::string::npos && lowered.ends_with(")") && open + 3 < lowered.size() &&
           std::all_of(lowered.begin() + static_cast<long>(open) + 2, lowered.end() - 1,
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A source's name that is a program's with something more: a browser's
// " (1)" after it, a version ("_v2", "-final"), a number before it
// ("ex3_"), Notepad's ".txt" after its extension. The program, the
// language, and how the name differs; none if it is no such name.
struct Likeness {
    std::string program;
    HandIn::Language language = HandIn::Language::none;
    std::string why;
};
std::optional<Likeness> looks_like(const std::string& base, bool windows)
{
    std::string name = base;
    std::vector<std::string> why;
    if (lower(name).ends_with(".txt") && name.size() > 4) {
        name.resize(name.size() - 4);
        why.push_back(".txt after its name (saved as text)");
    }
    const HandIn::Language language = language_of(path_of(name), windows);
    if (language != HandIn::Language::c && language != HandIn::Language::cpp) {
        return std::nullopt;
    }
    std::string stem = stem_of(name);
    const auto found = [&]() -> std::optional<Likeness> {
        const std::optional<std::string> program = program_named(stem);
        if (!program || why.empty()) {
            return std::nullopt;
        }
        std::string said;
        for (const std::string& part : why) {
            said += (said.empty() ? "" : ", ") + part;
        }
        return Likeness{*program, language, said};
    };
    if (auto like = found()) {
        return like;
    }
    // " (1)", "(2)": a browser's name for a second download of the same file.
    const std::size_t open = stem.rfind('(');
    if (open != std::string::npos && stem.ends_with(")") && digits(stem.substr(open + 1, stem.size() - open - 2))) {
        why.push_back(stem.substr(open) + " after its name (a browser's second download)");
        stem.resize(open);
        while (stem.ends_with(" ")) {
            stem.pop_back();
        }
        if (auto like = found()) {
            return like;
        }
    }
    // A version after the name: "_v2", "-final", "2", "_old".
    const std::size_t last = stem.find_last_of(" _-");
    if (last != std::string::npos && last > 0) {
        const std::string word = lower(stem.substr(last + 1));
        const bool version = digits(word) || (word.size() > 1 && word[0] == 'v' && digits(word.substr(1))) ||
                             word == "final" || word == "old" || word == "new" || word == "copy" || word == "copie" ||
                             word == "ok" || word == "fini" || word == "last";
        if (version) {
            why.push_back(stem.substr(last) + " after its name");
            stem.resize(last);
            if (auto like = found()) {
                return like;
            }
        }
    } else if (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') {
        const std::size_t end = stem.find_last_not_of("0123456789");
        if (end != std::string::npos) {
            why.push_back(stem.substr(end + 1) + " after its name");
            stem.resize(end + 1);
            if (auto like = found()) {
                return like;
            }
        }
    }
    // A number before the name: "ex3_", "exo3-", "tp1 ", "3_".
    const std::size_t first = stem.find_first_of(" _-");
    if (first != std::string::npos && first > 0) {
        const std::string word = lower(stem.substr(0, first));
        const std::size_t number = word.find_first_of("0123456789");
        if (number != std::string::npos && digits(word.substr(number))) {
            why.push_back(stem.substr(0, first + 1) + " before its name");
            stem.erase(0, first + 1);
            if (auto like = found()) {
                return like;
            }
        }
    }
    return std::nullopt;
}

// Where files are found: the student's folder, or an archive in it opened
// as a folder of its own.
struct Place {
    std::shared_ptr<const Door> door;
    std::string shown; // as the student's folder names it: "" for the folder itself, "TP1.zip" for an archive
    bool archive = false;

    std::string show(const std::string& relative) const { return joined(shown, relative); }
};

// A file found that could be a program. Of one program's, the first in
// this order is checked: a source before a built program, outside a
// folder named as a copy, by its name (the exact name, a spelling of it,
// a Visual Studio project's source, a name with more), the shallowest,
// then by name.
struct Candidate {
    enum Naming { exact, spelling, project, variant };
    bool built = false;
    bool copy = false;
    Naming naming = exact;
    int depth = 0;
    Taken taken;

    auto key() const { return std::tuple(built, copy, naming, depth, taken.shown); }
};

// Why the first of two sources was checked, in words.
std::string why_first(const Candidate& first, const Candidate& second)
{
    if (first.copy != second.copy) {
        return "the one outside a folder named as a copy";
    }
    if (first.naming != second.naming) {
        return first.naming == Candidate::exact      ? "the exact name"
               : first.naming == Candidate::spelling ? "the name nearest the program's"
                                                     : "the Visual Studio project's";
    }
    if (first.depth != second.depth) {
        return "the shallowest";
    }
    return "the first by name";
}

// The programs' sources that a source without a main is compiled with, in
// a few words however many they are.
std::string compiled_with(const std::vector<std::string>& sources)
{
    if (sources.size() == 1) {
        return sources.front() + ", beside it";
    }
    if (sources.size() == 2) {
        return sources.front() + " and " + sources.back() + ", beside it";
    }
    return "each of the " + std::to_string(sources.size()) + " programs beside it";
}

class StudentIntake {
public:
    StudentIntake(StudentFolder& student, std::vector<std::pair<std::string, fs::path>> others,
                  const IntakeOptions& options)
        : student_(student), others_(std::move(others)), options_(options)
    {
    }

    void run()
    {
        places_.push_back(std::make_unique<Place>(Place{.door = student_.door, .shown = "", .archive = false}));
        search(*places_.front(), "", 0, false);
        choose();
        give_headers_and_sources();
        for (const Loose& loose : loose_) {
            student_.ignored[loose.line] =
                loose.place->show(loose.relative) + ": " +
                (loose.given_with.empty() ? loose.otherwise : "no main: compiled with " + compiled_with(loose.given_with));
        }
        for (const auto& [program, why] : hints_) {
            const bool taken = std::any_of(student_.taken.begin(), student_.taken.end(),
                                           [&](const Taken& t) { return t.program == program; });
            if (!taken && wanted(program)) {
                student_.absent.emplace(program, why);
            }
        }
    }

private:
    bool wanted(const std::string& program) const
    {
        return options_.programs.empty() ||
               std::find(options_.programs.begin(), options_.programs.end(), program) != options_.programs.end();
    }

    // A refusal of the door's in words: where a link leads into another
    // student's folder, whose (found by the path, for the words alone).
    std::string refusal(const Place& place, const std::string& relative, const std::string& why) const
    {
        if (why == Door::link_out && !place.archive && !student_.path.empty()) {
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

    // Something that came near a program without being taken as it: said
    // for the program if none is taken (the first such thing found).
    void hint(const std::string& program, const std::string& why) { hints_.emplace(program, why); }

    // The headers of a folder, each opened through the door: those given
    // to the compile of a source there, at most `most_headers` of them in
    // the order of their names, and those not, with why.
    struct Headers {
        std::vector<std::string> given;
        std::vector<std::pair<std::string, std::string>> not_given;
    };
    const Headers& headers_in(const Place& place, const std::string& folder)
    {
        const std::string key = place.shown + "\n" + folder;
        const auto known = headers_.find(key);
        if (known != headers_.end()) {
            return known->second;
        }
        Headers headers;
        for (const Entry& entry : entries_of(*place.door, folder)) {
            if (entry.directory || !is_header(entry.name)) {
                continue;
            }
            const Door::File opened = place.door->open_file(entry.relative, largest_header);
            if (!opened.refused.empty()) {
                headers.not_given.emplace_back(entry.relative, refusal(place, entry.relative, opened.refused));
            } else if (headers.given.size() == most_headers) {
                headers.not_given.emplace_back(entry.relative, "not given to the compiler: " +
                                                                   std::to_string(most_headers) +
                                                                   " headers beside a source are, at most");
            } else {
                headers.given.push_back(entry.relative);
            }
        }
        return headers_.emplace(key, std::move(headers)).first->second;
    }

    // The folder `relative` of `place`: each file as it may be a program,
    // each folder as a build's, a project's, or one to search in turn.
    void search(const Place& place, const std::string& relative, int depth, bool copy)
    {
        for (const Entry& entry : entries_of(*place.door, relative)) {
            if (depth > 0 && ++seen_ > most_files) {
                ignore(place.show(relative) + (relative.empty() ? "" : "/"),
                       "not searched further: " + std::to_string(most_files) + " files are, at most");
                return;
            }
            if (entry.directory) {
                folder(place, entry, depth, copy);
            } else if (!entry.refused.empty()) {
                ignore(place.show(entry.relative), refusal(place, entry.relative, entry.refused));
            } else {
                file(place, entry.relative, depth, copy, Candidate::exact);
            }
        }
    }

    // A folder of no program's name, searched as the student's own; said
    // as no program's if nothing in it came near one.
    void wrapper(const Place& place, const Entry& entry, int depth, bool copy)
    {
        const std::string shown = place.show(entry.relative) + "/";
        if (depth + 1 >= deepest_wrapper) {
            ignore(shown, "a folder, no program of the exercise");
            return;
        }
        const std::size_t ignored = student_.ignored.size();
        const std::size_t candidates = candidates_.size();
        const std::size_t hints = hints_.size();
        const std::size_t loose = loose_.size();
        search(place, entry.relative, depth + 1, copy || copy_folder(entry.name));
        if (candidates_.size() == candidates && hints_.size() == hints) {
            student_.ignored.resize(ignored);
            loose_.resize(loose);
            ignore(shown, "a folder, no program of the exercise");
        }
    }

    // An archive in the student's folder, opened through the door and
    // searched as a folder; one in an archive is not opened.
    void archive(const Place& place, const std::string& relative, int depth, bool copy)
    {
        const std::string shown = place.show(relative);
        if (place.archive) {
            ignore(shown, "an archive in an archive, not opened (unpack it)");
            return;
        }
        std::string refused;
        std::shared_ptr<const Door> door = place.door->archive(relative, refused);
        if (!door) {
            ignore(shown, refused);
            archives_refused_.push_back(shown + " (" + refused + ")");
            return;
        }
        places_.push_back(std::make_unique<Place>(Place{.door = door, .shown = shown, .archive = true}));
        const std::size_t ignored = student_.ignored.size();
        const std::size_t candidates = candidates_.size();
        const std::size_t loose = loose_.size();
        search(*places_.back(), "", depth + 1, copy);
        if (candidates_.size() == candidates) {
            student_.ignored.resize(ignored);
            loose_.resize(loose);
            ignore(shown, "an archive, no program of the exercise in it");
        }
    }

    // A file as it may be a program: by its name (`naming` as the folder
    // it was found in says), else as a name with more; opened through the
    // door first, which may refuse it.
    void file(const Place& place, const std::string& relative, int depth, bool copy, Candidate::Naming naming,
              std::optional<std::string> as_program = std::nullopt)
    {
        const std::string base = base_of(relative);
        const std::string shown = place.show(relative);
        HandIn::Language language = language_of(path_of(base), options_.windows);
        std::optional<std::string> program = as_program ? as_program : program_named(stem_of(base));
        std::string differs;
        if (base.starts_with("._")) {
            ignore(shown, "a Mac's own file of another's attributes, no program");
            return;
        }
        if (Door::is_archive(base)) {
            archive(place, relative, depth, copy);
            return;
        }
        if (!as_program && (language == HandIn::Language::none || !program)) {
            if (const std::optional<Likeness> like = looks_like(base, options_.windows)) {
                program = like->program;
                language = like->language;
                differs = like->why;
                naming = Candidate::variant;
            }
        }
        if (language == HandIn::Language::none || !program) {
            not_a_program(place, relative, depth, program, language);
            return;
        }
        if (!wanted(*program)) {
            ignore(shown, "not checked (not among --only's programs)");
            return;
        }
        const bool built = language == HandIn::Language::built;
        // A source's size is the compile's to tell, as it does not compile.
        const Door::File opened = place.door->open_file(relative, built ? largest_built : UINT64_MAX);
        if (!opened.refused.empty()) {
            ignore(shown, refusal(place, relative, opened.refused));
            return;
        }
        const std::string exact = *program + (language == HandIn::Language::c     ? ".c"
                                              : language == HandIn::Language::cpp ? ".cpp"
                                              : options_.windows                  ? ".exe"
                                                                                  : "");
        if (naming == Candidate::exact && base != exact) {
            naming = Candidate::spelling;
        }
        std::string note;
        if (naming == Candidate::variant) {
            note = "checked as " + exact + ": " + differs;
        } else if (naming == Candidate::spelling && !built) {
            note = "checked as " + exact;
        }
        candidates_.push_back({.built = built, .copy = copy, .naming = naming, .depth = depth,
                               .taken = Taken{.program = *program, .file = relative, .shown = shown,
                                              .door = place.door, .headers = {}, .sources = {}, .language = language,
                                              .note = note, .device = opened.device, .inode = opened.inode}});
    }

    // A file that is none of the exercise's programs: why, and what it may
    // tell of one that was not found.
    void not_a_program(const Place& place, const std::string& relative, int depth,
                       const std::optional<std::string>& program, HandIn::Language language)
    {
        const std::string base = base_of(relative);
        const std::string shown = place.show(relative);
        const std::string extension = lower(extension_of(base));
        if (program && extension == ".exe" && !options_.windows) {
            ignore(shown, "a Windows program (a check with --windows runs it)");
            hint(*program, "only a Windows program (a check with --windows runs it)");
        } else if (program && extension.empty() && options_.windows) {
            ignore(shown, "no Windows program (one ends in .exe)");
            hint(*program, "only a program built for Linux, " + shown + " (a Windows one ends in .exe)");
        } else if (is_header(base)) {
            const std::optional<std::string> named = program_named(stem_of(base));
            if (named) {
                const Door::Contents read = place.door->read(relative, largest_header);
                if (read.refused.empty() && defines_main(decode_source(read.bytes).text)) {
                    ignore(shown, "holds a main: saved under the wrong name?");
                    hint(*named, base + " holds a main: saved under the wrong name?");
                    return;
                }
            }
            if (depth > 0) {
                // Said where a source beside it is taken (give_headers).
                return;
            }
            const Headers& headers = headers_in(place, folder_of(relative));
            const auto refused = std::find_if(headers.not_given.begin(), headers.not_given.end(),
                                              [&](const auto& header) { return header.first == relative; });
            ignore(shown, refused != headers.not_given.end() ? refused->second
                                                             : "a header, given to the compiler beside the sources");
        } else if (language == HandIn::Language::c || language == HandIn::Language::cpp) {
            // Decided once the programs are chosen: one beside a program's
            // source that defines no main is compiled with it.
            loose(place, relative, "no program of the exercise");
        } else {
            ignore(shown, "no program of the exercise");
            if (program) {
                hint(*program, shown + " may be it: not saved as a source (.c or .cpp)");
            }
        }
    }

    void folder(const Place& place, const Entry& entry, int depth, bool copy)
    {
        const std::string name = place.show(entry.relative) + "/";
        if (!entry.refused.empty()) {
            ignore(name, refusal(place, entry.relative, entry.refused));
            return;
        }
        const Door& door = *place.door;
        if (build_folder(entry.name)) {
            // Programs built there, each below the sources and the programs
            // beside it; nothing else of it is taken.
            std::vector<std::string> files;
            files_below(door, entry.relative, 1, false, files);
            for (const std::string& file_name : files) {
                if (language_of(path_of(base_of(file_name)), options_.windows) == HandIn::Language::built) {
                    this->file(place, file_name, depth + 1, copy, Candidate::project);
                }
            }
            ignore(name, "a folder of a build or an editor's");
            return;
        }
        const std::optional<std::string> program = program_named(entry.name);
        if (!program) {
            wrapper(place, entry, depth, copy);
            return;
        }
        // A Visual Studio project of the program's name: its one source, or
        // the one of the program's name, or the one that defines a main, is
        // the program; programs built in its build folders come after it.
        for (const Entry& inner : entries_of(door, entry.relative)) {
            if (inner.directory && build_folder(inner.name)) {
                ignore(place.show(inner.relative) + "/", "a folder of a build or an editor's");
            }
        }
        std::vector<std::string> files;
        files_below(door, entry.relative, 1, true, files);
        std::vector<std::string> sources;
        std::vector<std::string> others;
        const std::size_t prefix = entry.relative.size() + 1;
        for (const std::string& file_name : files) {
            if (is_source(language_of(path_of(base_of(file_name)), options_.windows))) {
                sources.push_back(file_name);
            } else {
                others.push_back(file_name.substr(prefix));
            }
        }
        std::vector<std::string> built;
        files_below(door, entry.relative, 1, false, built);
        for (const std::string& file_name : built) {
            if (language_of(path_of(base_of(file_name)), options_.windows) == HandIn::Language::built &&
                program_named(stem_of(base_of(file_name))) == program) {
                this->file(place, file_name, depth + 2, copy, Candidate::project);
            }
        }
        auto own = std::find_if(sources.begin(), sources.end(), [&](const std::string& source) {
            return program_named(stem_of(base_of(source))) == program;
        });
        if (own == sources.end() && sources.size() > 1) {
            std::vector<std::string> with_main;
            for (const std::string& source : sources) {
                const Door::Contents read = door.read(source, largest_source);
                if (read.refused.empty() && defines_main(decode_source(read.bytes).text)) {
                    with_main.push_back(source);
                }
            }
            if (with_main.size() == 1) {
                own = std::find(sources.begin(), sources.end(), with_main.front());
            }
        }
        if (sources.size() == 1 || own != sources.end()) {
            const std::string& file_name = own != sources.end() ? *own : sources.front();
            const std::size_t before = candidates_.size();
            this->file(place, file_name, depth + 1, copy, Candidate::project, program);
            if (candidates_.size() > before) {
                candidates_.back().taken.note = "from the Visual Studio project " + name;
                projects_.insert(candidates_.back().taken.shown);
            }
            for (const std::string& other_name : sources) {
                if (other_name == file_name) {
                    continue;
                }
                const std::string why = "another source in the project " + name + ", " + place.show(file_name) +
                                        ", was checked";
                if (folder_of(other_name) == folder_of(file_name)) {
                    loose(place, other_name, why); // compiled with it if it defines no main
                } else {
                    ignore(place.show(other_name), why);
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

    // Each program's first candidate is taken; the others are said, and
    // where two sources stood, why this one.
    void choose()
    {
        std::stable_sort(candidates_.begin(), candidates_.end(),
                         [](const Candidate& a, const Candidate& b) { return a.key() < b.key(); });
        for (const std::string& program : exercise::program_names()) {
            std::vector<const Candidate*> mine;
            for (const Candidate& candidate : candidates_) {
                if (candidate.taken.program == program) {
                    mine.push_back(&candidate);
                }
            }
            if (mine.empty()) {
                if (!archives_refused_.empty() && wanted(program)) {
                    hint(program, "in an archive not opened: " + archives_refused_.front());
                }
                continue;
            }
            const Candidate& first = *mine.front();
            Taken taken = first.taken;
            std::size_t sources = 1;
            const Candidate* second_source = nullptr;
            for (std::size_t i = 1; i < mine.size(); ++i) {
                const Candidate& other = *mine[i];
                const std::string& shown = other.taken.shown;
                taken.note += (taken.note.empty() ? "" : "; ") + shown + " beside it not checked";
                if (base_of(shown) == base_of(taken.shown) && folder_of(shown) != folder_of(taken.shown)) {
                    ignore(shown, "another copy, not checked: " + taken.shown + " was checked");
                } else if (other.naming == Candidate::variant) {
                    ignore(shown, "another version of " + program + ", not checked: " + taken.shown + " was checked");
                } else {
                    ignore(shown, "another file of " + program + ", " + taken.shown + ", was checked");
                }
                if (!other.built && !first.built) {
                    ++sources;
                    second_source = second_source ? second_source : &other;
                }
            }
            if (second_source) {
                taken.note += "; of " + std::to_string(sources) + " sources, " + why_first(first, *second_source) +
                              " is checked";
            }
            student_.taken.push_back(taken);
        }
    }

    // Each source taken, the headers beside it that its compile is given,
    // and the sources beside it that define no main; those not given in a
    // folder below the student's said (at the top, each header is said as
    // it is found).
    void give_headers_and_sources()
    {
        for (Taken& taken : student_.taken) {
            if (!is_source(taken.language)) {
                continue;
            }
            const auto place = std::find_if(places_.begin(), places_.end(),
                                            [&](const auto& p) { return p->door == taken.door; });
            const std::string folder = folder_of(taken.file);
            const Headers& headers = headers_in(**place, folder);
            taken.headers = headers.given;
            if (!folder.empty() || (*place)->archive) {
                for (const std::string& header : headers.given) {
                    if (!projects_.contains(taken.shown)) {
                        ignore((*place)->show(header), "a header, given to the compiler beside the sources");
                    }
                }
                for (const auto& [header, why] : headers.not_given) {
                    ignore((*place)->show(header), why);
                }
            }
            for (Loose& loose : loose_) {
                if (loose.place != place->get() || folder_of(loose.relative) != folder) {
                    continue;
                }
                if (!loose.main) {
                    const Door::Contents read = taken.door->read(loose.relative, largest_source);
                    loose.main = !read.refused.empty() || defines_main(decode_source(read.bytes).text);
                }
                if (*loose.main) {
                    continue;
                }
                if (taken.sources.size() == most_sources) {
                    loose.otherwise = "not compiled with the program beside it: " + std::to_string(most_sources) +
                                      " sources beside one are, at most";
                } else {
                    taken.sources.push_back(loose.relative);
                    loose.given_with.push_back(taken.shown);
                }
            }
        }
    }

    // A source of no program's name: compiled with the program's beside it
    // (`given_with`) if it defines no main, else said as `otherwise`; its
    // line in `ignored`, kept in the order the files were found.
    struct Loose {
        const Place* place;
        std::string relative;
        std::size_t line;
        std::string otherwise;
        std::vector<std::string> given_with; // the programs' sources it is compiled with
        std::optional<bool> main; // whether it defines a main (or cannot be read), once read
    };
    void loose(const Place& place, const std::string& relative, const std::string& otherwise)
    {
        student_.ignored.emplace_back();
        loose_.push_back({.place = &place, .relative = relative, .line = student_.ignored.size() - 1,
                          .otherwise = otherwise, .given_with = {}, .main = std::nullopt});
    }

    StudentFolder& student_;
    std::vector<std::pair<std::string, fs::path>> others_; // the other students' names and real folders
    const IntakeOptions& options_;
    std::vector<std::unique_ptr<Place>> places_;
    std::vector<Candidate> candidates_;
    std::map<std::string, Headers> headers_;
    std::map<std::string, std::string> hints_;
    std::vector<std::string> archives_refused_;
    std::vector<Loose> loose_;
    std::set<std::string> projects_; // the sources taken from a project's folder, as shown
    std::size_t seen_ = 0;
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

namespace {

// Windows-1252 as UTF-8: Latin-1 but for 0x80 to 0x9F, where it has its
// quotes, dashes and the euro; its five unassigned bytes as Windows
// itself reads them, as the control characters of their number.
std::string windows_1252(std::string_view bytes)
{
    static constexpr char32_t high[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        append_utf8(text, byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : byte);
    }
    return text;
}

// A source's text without its comments and the contents of its strings
// and characters, each left as a blank: what is code.
std::string code_of(std::string_view text)
{
    std::string code;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.substr(at, 2) == "//") {
            at = std::min(text.find('\n', at), text.size()) - 1;
            code += ' ';
        } else if (text.substr(at, 2) == "/*") {
            const std::size_t end = text.find("*/", at + 2);
            at = end == std::string_view::npos ? text.size() : end + 1;
            code += ' ';
        } else if (text[at] == '"' || text[at] == '\'') {
            const char quote = text[at];
            for (++at; at < text.size() && text[at] != quote && text[at] != '\n'; ++at) {
                at += text[at] == '\\' ? 1 : 0;
            }
            code += ' ';
        } else {
            code += text[at];
        }
    }
    return code;
}

bool identifier_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

bool defines_main(std::string_view text)
{
    const std::string code = code_of(text);
    for (std::size_t at = code.find("main"); at != std::string::npos; at = code.find("main", at + 4)) {
        if ((at > 0 && identifier_char(code[at - 1])) || (at + 4 < code.size() && identifier_char(code[at + 4]))) {
            continue;
        }
        std::size_t next = code.find_first_not_of(" \t\r\n", at + 4);
        if (next == std::string::npos || code[next] != '(') {
            continue;
        }
        // Its parameters, then a body: a definition, not a declaration or a call.
        int open = 0;
        for (; next < code.size(); ++next) {
            open += code[next] == '(' ? 1 : code[next] == ')' ? -1 : 0;
            if (open == 0) {
                break;
            }
        }
        next = next < code.size() ? code.find_first_not_of(" \t\r\n", next + 1) : std::string::npos;
        if (next != std::string::npos && code[next] == '{') {
            return true;
        }
    }
    return false;
}

Decoded decode_source(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return {std::string(bytes.substr(3)), ""};
    }
    const bool little = bytes.starts_with("\xFF\xFE");
    const bool big = bytes.starts_with("\xFE\xFF");
    if (!little && !big) {
        if (is_utf8(bytes)) {
            return {std::string(bytes), ""};
        }
        return {windows_1252(bytes), "saved as Windows-1252: read as Visual Studio reads it"};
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

std::string composed(std::string_view name)
{
    if (!is_utf8(name)) {
        return std::string(name); // no UTF-8: compared as it is
    }
#ifdef _WIN32
    const std::wstring wide = path_of(std::string(name)).wstring();
    if (wide.empty()) {
        return std::string(name);
    }
    const int size = NormalizeString(NormalizationC, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0);
    if (size <= 0) {
        return std::string(name);
    }
    std::wstring normal(static_cast<std::size_t>(size), L'\0');
    const int made = NormalizeString(NormalizationC, wide.c_str(), static_cast<int>(wide.size()), normal.data(), size);
    if (made <= 0) {
        return std::string(name);
    }
    normal.resize(static_cast<std::size_t>(made));
    return utf8(fs::path(normal));
#else
    std::size_t length = 0;
    uint8_t* normal = u8_normalize(UNINORM_NFC, reinterpret_cast<const uint8_t*>(name.data()), name.size(), nullptr,
                                   &length);
    if (normal == nullptr) {
        return std::string(name);
    }
    std::string out(reinterpret_cast<const char*>(normal), length);
    std::free(normal);
    return out;
#endif
}

bool same_name(std::string_view a, std::string_view b)
{
    return a == b || composed(a) == composed(b);
}

namespace {

// A learning platform's folder of one person's hand-in, as its download
// names it: "Dupont Marie_12345_assignsubmission_file_" (the person's
// name, their number, the part of the hand-in).
struct PlatformFolder {
    std::string person;
    std::string number;
    std::string part; // "file", "onlinetext", ...
};
std::optional<PlatformFolder> platform_folder(std::string_view name)
{
    constexpr std::string_view marker = "_assignsubmission_";
    const std::size_t at = name.rfind(marker);
    if (at == std::string_view::npos || !name.ends_with("_") || at + marker.size() + 1 >= name.size()) {
        return std::nullopt;
    }
    const std::string_view before = name.substr(0, at);
    const std::size_t underscore = before.rfind('_');
    if (underscore == std::string_view::npos || underscore == 0 || !digits(before.substr(underscore + 1))) {
        return std::nullopt;
    }
    // The person as one name however their system wrote it: a Mac's
    // download decomposes its accents, an unpacked zip's are composed.
    return PlatformFolder{composed(before.substr(0, underscore)), std::string(before.substr(underscore + 1)),
                          std::string(name.substr(at + marker.size(), name.size() - at - marker.size() - 1))};
}

// A folder alone at the top of a download, with the students' folders in
// it: the folder to take the class from.
std::shared_ptr<const Door> passed_through(const std::shared_ptr<const Door>& door, const IntakeOptions& options)
{
    if (options.shape == IntakeOptions::Shape::student_folder) {
        return door;
    }
    const std::vector<Entry> entries = entries_of(*door, "");
    std::vector<const Entry*> folders;
    for (const Entry& entry : entries) {
        if (entry.directory && !build_folder(entry.name)) {
            folders.push_back(&entry);
        } else if (!entry.directory && !entry.name.starts_with(".")) {
            return door;
        }
    }
    if (folders.size() != 1 || !folders.front()->refused.empty()) {
        return door;
    }
    const std::vector<Entry> inner = entries_of(*door, folders.front()->name);
    const auto students = std::count_if(inner.begin(), inner.end(), [](const Entry& entry) {
        return entry.directory && !build_folder(entry.name);
    });
    if (students < 2 || holds_hand_ins(*door, entries_of(*door, folders.front()->name), options.windows)) {
        return door;
    }
    std::string refused;
    std::shared_ptr<const Door> through = door->folder(folders.front()->name, refused);
    return through ? through : door;
}

bool among(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& given) { return same_name(given, name); });
}

// The intake of a folder opened: `root` its real path where it is a
// folder on the disk, for the links of a class; empty for an archive's.
Intake take_in_from(const std::shared_ptr<const Door>& door, const fs::path& root, const IntakeOptions& options)
{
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

    // A platform's folders: each person once, by the name the platform
    // gives them, with their number where two people share a name; the
    // folder of their files is theirs, their online text passed over.
    std::map<std::string, std::set<std::string>> numbers; // of each person's name
    std::map<std::string, std::string> files_of;         // a person's number: their folder of files
    for (const Entry& entry : entries) {
        if (const std::optional<PlatformFolder> platform = entry.directory ? platform_folder(entry.name) : std::nullopt) {
            numbers[platform->person].insert(platform->number);
            if (platform->part == "file" || !files_of.contains(platform->number)) {
                files_of[platform->number] = entry.name;
            }
        }
    }
    // Each folder's student: its name, or the platform's person.
    const auto student_of = [&](const std::string& folder) -> std::optional<std::string> {
        const std::optional<PlatformFolder> platform = platform_folder(folder);
        if (!platform) {
            return folder;
        }
        if (files_of[platform->number] != folder) {
            return std::nullopt;
        }
        return numbers[platform->person].size() > 1 ? platform->person + " (" + platform->number + ")"
                                                    : platform->person;
    };

    // The students first, each with their real folder, for links between them.
    std::vector<std::pair<std::string, fs::path>> folders;
    std::map<std::string, std::string> names; // each student's folder: the student's name
    for (const Entry& entry : entries) {
        if (!entry.directory) {
            intake.ignored.push_back(entry.name + ": a file of the class's folder, in no student's");
        } else if (build_folder(entry.name)) {
            intake.ignored.push_back(entry.name + "/: a folder of a build or an editor's, no student's");
        } else if (results_folder(*door, entry.name)) {
            intake.ignored.push_back(entry.name + "/: the results of an earlier check");
        } else if (const std::optional<std::string> student = student_of(entry.name)) {
            names[entry.name] = *student;
            folders.emplace_back(*student, root.empty() ? fs::path() : real(root / path_of(entry.name)));
        } else {
            intake.ignored.push_back(entry.name + "/: the platform's " + platform_folder(entry.name)->part + " of " +
                                     *student_of(files_of[platform_folder(entry.name)->number]) +
                                     ", passed over: their files are checked");
        }
    }
    for (const Entry& entry : entries) {
        const auto named = names.find(entry.name);
        if (named == names.end()) {
            continue;
        }
        const std::string& name = named->second;
        const auto mine = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == name; });
        if (entry.link) {
            std::string why;
            if (mine->second.empty()) {
                why = "a link to nothing there";
            } else if (!within(mine->second, root)) {
                why = "a link to a folder outside the class's folder";
            }
            for (const auto& [other, path] : folders) {
                if (other != name && !path.empty() && within(mine->second, path)) {
                    why = "a link into " + other + "'s folder";
                }
            }
            if (!why.empty()) {
                intake.ignored.push_back(entry.name + "/: refused: " + why);
                mine->second.clear();
                continue;
            }
        }
        if (!options.only_students.empty() && !among(options.only_students, name)) {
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
            {.name = name, .path = mine->second, .door = own, .taken = {}, .ignored = {}, .notes = {}, .absent = {}});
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

} // namespace

Intake take_in(const fs::path& folder, const IntakeOptions& options)
{
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw std::runtime_error(utf8(folder) + " is not a folder");
    }
    const fs::path root = real(folder);
    return take_in_from(Door::open(root), root, options);
}

Intake take_in(const std::shared_ptr<const Door>& root, const IntakeOptions& options)
{
    return take_in_from(passed_through(root, options), {}, options);
}

} // namespace check
