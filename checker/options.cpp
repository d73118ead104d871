#include "options.hpp"

#include "exercise/labels.hpp"
#include "text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace check {
namespace {

bool is_program(const std::string& name)
{
    const auto& programs = exercise::program_names();
    return std::find(programs.begin(), programs.end(), name) != programs.end();
}

std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

std::vector<std::string> group_names()
{
    std::vector<std::string> names;
    for (const exercise::Group& group : exercise::groups()) {
        names.emplace_back(group.name);
    }
    return names;
}

unsigned long whole(const std::string& option, const std::string& value)
{
    char* end = nullptr;
    const unsigned long number = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || value.front() == '-' || number == 0) {
        throw std::invalid_argument(option + " takes a whole number above 0, not " + shown(value));
    }
    return number;
}

} // namespace

Options parse_options(const std::vector<std::string>& args)
{
    Options options;
    std::vector<std::string> positional;
    bool only_positional = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string word = args[i];
        std::string value;
        bool has_value = false;
        if (!only_positional && word.starts_with("--") && word.find('=') != std::string::npos) {
            value = word.substr(word.find('=') + 1);
            word = word.substr(0, word.find('='));
            has_value = true;
        }
        const auto take_value = [&]() -> std::string {
            if (has_value) {
                return value;
            }
            if (i + 1 >= args.size()) {
                throw std::invalid_argument(word + " needs a value: see --help");
            }
            return args[++i];
        };
        const bool positional_word = only_positional || !word.starts_with("-") || word == "-";
        if (!positional_word && (word == "--only" || word == "--require" || word == "--points" ||
                                 word == "--windows" || word == "--time-limit" || word == "--budget")) {
            options.given.insert(word);
        }
        if (positional_word) {
            positional.push_back(args[i]);
        } else if (word == "--") {
            only_positional = true;
        } else if (word == "--help" || word == "-h") {
            options.help = true;
        } else if (word == "--version") {
            options.version = true;
        } else if (word == "--class") {
            options.shape = Options::Shape::class_folder;
        } else if (word == "--student") {
            options.shape = Options::Shape::student_folder;
        } else if (word == "--only") {
            for (const std::string& program : split(take_value(), ',')) {
                if (!is_program(program)) {
                    throw std::invalid_argument("--only names no program of the exercise: " + shown(program) +
                                                " (they are " + listed(exercise::program_names()) + ")");
                }
                options.only.push_back(program);
            }
        } else if (word == "--require") {
            options.require.clear();
            for (const std::string& group : split(take_value(), ',')) {
                if (!exercise::is_group(group)) {
                    throw std::invalid_argument("--require names no group of cases: " + shown(group) + " (they are " +
                                                listed(group_names()) + ")");
                }
                options.require.push_back(group);
            }
        } else if (word == "--points") {
            for (const std::string& entry : split(take_value(), ',')) {
                const std::size_t equals = entry.find('=');
                const std::string program = entry.substr(0, equals);
                char* end = nullptr;
                const std::string worth = equals == std::string::npos ? "" : entry.substr(equals + 1);
                const double points = std::strtod(worth.c_str(), &end);
                if (!is_program(program) || worth.empty() || *end != '\0' || points < 0) {
                    throw std::invalid_argument("--points takes program=points, as in product=2,circle=1: not " +
                                                shown(entry));
                }
                options.points[program] = points;
            }
        } else if (word == "--jobs" || word == "-j") {
            options.jobs = static_cast<unsigned>(whole(word, take_value()));
        } else if (word == "--memory-ceiling") {
            options.memory_ceiling = whole(word, take_value());
        } else if (word == "--out" || word == "-o") {
            options.out = take_value();
        } else if (word == "--windows") {
            options.windows = true;
        } else if (word == "--time-limit") {
            options.time_limit = std::chrono::seconds{whole(word, take_value())};
        } else if (word == "--budget") {
            options.budget = std::chrono::seconds{whole(word, take_value())};
        } else if (word == "--compiler") {
            options.compiler = take_value();
        } else if (word == "--console-host") {
            options.console_host = take_value();
        } else if (word == "--unconfined") {
            options.unconfined = true;
        } else {
            throw std::invalid_argument("no such option: " + shown(word) + " (see --help)");
        }
    }
    if (options.help || options.version) {
        return options;
    }
    if (positional.empty()) {
        throw std::invalid_argument("name the folder to check: check-hand-ins FOLDER (see --help)");
    }
    options.folder = positional.front();
    options.students.assign(positional.begin() + 1, positional.end());
    if (!options.students.empty() && options.shape == Options::Shape::student_folder) {
        throw std::invalid_argument("students to check again are a class's: not with --student");
    }
    if (options.require.empty()) {
        for (const exercise::Group& group : exercise::groups()) {
            if (group.decides) {
                options.require.emplace_back(group.name);
            }
        }
    }
    return options;
}

namespace {

std::string seconds_of(std::chrono::seconds seconds)
{
    return std::to_string(seconds.count());
}

std::string points_of(const std::map<std::string, double>& points)
{
    std::vector<std::string> entries;
    for (const auto& [program, worth] : points) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", worth);
        entries.push_back(program + "=" + text);
    }
    return entries.empty() ? "none" : listed(entries);
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void take_class_settings(Options& options, const CheckResult& earlier, bool on_windows)
{
    if (!earlier.is_class) {
        throw std::invalid_argument("the results in " + shown(options.out) +
                                    " are one student's, not a class's: check the whole class first, then students "
                                    "again");
    }
    // A setting named on the re-check must be the class's; one not named
    // is taken from the class's results.
    const auto held = [&](const std::string& option, bool same, const std::string& class_value,
                          const std::string& given_value) {
        if (options.given.contains(option) && !same) {
            throw std::invalid_argument("the class was checked with " + option + " " + class_value + ", not " +
                                        given_value + ": students checked again are judged as the class was; "
                                        "check the whole class with " + option + " " + given_value + " instead");
        }
    };
    held("--require", sorted(options.require) == sorted(earlier.required), listed(earlier.required),
         listed(options.require));
    options.require = earlier.required;
    held("--points", options.points == earlier.points, points_of(earlier.points), points_of(options.points));
    options.points = earlier.points;
    const bool windows = options.windows || on_windows;
    held("--windows", windows == earlier.windows, earlier.windows ? "on" : "off", windows ? "on" : "off");
    if (on_windows && !earlier.windows) {
        throw std::invalid_argument("the class was checked as Linux programs: check its students again on Linux");
    }
    options.windows = earlier.windows;
    held("--time-limit", options.time_limit == earlier.time_limit, seconds_of(earlier.time_limit),
         seconds_of(options.time_limit));
    options.time_limit = earlier.time_limit;
    held("--budget", options.budget == earlier.budget, seconds_of(earlier.budget), seconds_of(options.budget));
    options.budget = earlier.budget;
    if (!options.given.contains("--only")) {
        options.only = earlier.only;
        return;
    }
    // --only: which of the class's programs to check again.
    for (const std::string& program : options.only) {
        if (!earlier.only.empty() &&
            std::find(earlier.only.begin(), earlier.only.end(), program) == earlier.only.end()) {
            throw std::invalid_argument("the class was checked with --only " + listed(earlier.only) + ": " +
                                        shown(program) + " is none of its programs");
        }
    }
    // A student new to the class has no earlier results to keep.
    for (const std::string& student : options.students) {
        if (std::none_of(earlier.students.begin(), earlier.students.end(),
                         [&](const StudentResult& found) { return found.name == student; })) {
            throw std::invalid_argument(shown(student) +
                                        " was not in the class's last check, so has no results to keep: check them "
                                        "without --only");
        }
    }
}

std::string usage()
{
    std::string groups;
    for (const exercise::Group& group : exercise::groups()) {
        groups += "  " + std::string(group.name) + std::string(10 - group.name.size(), ' ') + std::string(group.asks) +
                  (group.decides ? " (decides unless --require says)" : "") + "\n";
    }
    return "Usage: check-hand-ins [OPTION]... FOLDER [STUDENT]...\n"
           "Checks the hand-ins of the class exercises: FOLDER is one student's folder, or a class's folder\n"
           "of students' folders, or a learning platform's download as it comes (download.zip). Each program\n"
           "found (product.c, Product.cpp, circle short.c, TP1/src/product.c, in TP1.zip, a Visual Studio\n"
           "project product/, or a program built) is compiled and run confined, and judged by its cases.\n"
           "With STUDENT names, only those students of the class are checked again; the others' results\n"
           "are kept from the last check written to the same --out, whose settings judge them too.\n"
           "\n"
           "  --class, --student     take FOLDER as a class's folder, or as one student's\n"
           "  --only P,P             check only these programs (" +
           listed(exercise::program_names()) +
           ")\n"
           "  --require G,G          the groups of cases that decide (default: dialogue,prompts)\n"
           "  --points P=N,P=N       give each program passed N points, and each student a score\n"
           "  --jobs N               run N compiles and test processes at once (default: the cores, or as\n"
           "                         many as the memory holds where no cgroup holds the runs' total)\n"
           "  --memory-ceiling MIB   the memory that all runs and compiles may use together, held by a\n"
           "                         cgroup on Linux (default: half the machine's)\n"
           "  --out DIR              write the results into DIR (default: check-results)\n"
           "  --windows              compile for Windows and run the programs under Wine (Linux)\n"
           "  --console-host EXE     the console host of the Windows build (console_host.exe), behind which\n"
           "                         --windows runs each program (default: beside check-hand-ins)\n"
           "  --time-limit S         the seconds that one run of a program may take (default: 20)\n"
           "  --budget S             the seconds that checking one program of one student may take in all, its\n"
           "                         cases spread over test processes each given its share (default: 120);\n"
           "                         the cases not done by then are not judged: too slow\n"
           "  --compiler C           the compiler: a path, or cl or gcc on Windows\n"
           "  --unconfined           run the hand-ins without a sandbox, where none can be made\n"
           "  --version, --help\n"
           "\n"
           "The groups of cases:\n" +
           groups +
           "\n"
           "Exit status: 0 if every program handed in passed, 1 if one did not, 2 if nothing was handed in\n"
           "or the check could not run.\n"
           "NO_COLOR in the environment, or output that is no terminal, turns the colours off.\n";
}

} // namespace check
