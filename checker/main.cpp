// check-hand-ins: checks students' hand-ins of the class exercises. It
// finds each program in a student's folder (or in each student's of a
// class), compiles each source confined, runs each program's cases in test
// processes of its own, confined too, judges each program by the groups of
// cases that decide, and writes what it found for the teacher, for each
// student and for a class. See usage() and README.
#include "build.hpp"
#include "intake.hpp"
#include "judge.hpp"
#include "options.hpp"
#include "progress.hpp"
#include "report.hpp"
#include "results_folder.hpp"
#include "text.hpp"
#include "wine_prefix.hpp"

#include "exercise/labels.hpp"
#include "harness/sandbox.hpp"
#ifndef _WIN32
#include "harness/cgroup_posix.hpp"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace check {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool on_windows = true;
#else
constexpr bool on_windows = false;
#endif

// A file of the check's own work folder, which no student can reach.
void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + utf8(path));
    }
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// When the check runs, in UTC: now, or as SOURCE_DATE_EPOCH says, as a
// build that must be the same each time is dated.
std::string date_now()
{
    std::time_t now = std::time(nullptr);
    if (const std::optional<std::string> fixed = harness::environment_variable("SOURCE_DATE_EPOCH")) {
        now = static_cast<std::time_t>(std::strtoll(fixed->c_str(), nullptr, 10));
    }
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Whether the terminal shows colours: standard output is one, and
// NO_COLOR is not set.
bool colours()
{
    if (!harness::environment_variable("NO_COLOR").value_or("").empty()) {
        return false;
    }
#ifdef _WIN32
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(out, &mode) && SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
    return isatty(1) == 1 && harness::environment_variable("TERM").value_or("") != "dumb";
#endif
}

// Where the check's live line goes: standard output where it is a
// terminal, else standard error where that is one; on pipes, none.
FILE* live_stream()
{
#ifdef _WIN32
    const auto terminal = [](FILE* stream) { return _isatty(_fileno(stream)) != 0; };
#else
    const auto terminal = [](FILE* stream) { return isatty(fileno(stream)) == 1; };
#endif
    return terminal(stdout) ? stdout : terminal(stderr) ? stderr : nullptr;
}

// The columns of the terminal that `stream` is.
std::size_t columns_of([[maybe_unused]] FILE* stream)
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &screen)) {
        return static_cast<std::size_t>(screen.srWindow.Right - screen.srWindow.Left + 1);
    }
#else
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
#endif
    return 80;
}

bool as_root()
{
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

void say(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// A program on the PATH, or none.
std::string on_path(const std::string& name)
{
    for (const std::string& folder :
         split(harness::environment_variable("PATH").value_or(""), on_windows ? ';' : ':')) {
        std::error_code error;
        if (!folder.empty() && fs::is_regular_file(path_of(folder) / path_of(name), error)) {
            return utf8(path_of(folder) / path_of(name));
        }
    }
    return "";
}

// Wine, for Windows programs on Linux: its loader and server, and the
// prefix that every sandbox of a check sees through an overlay.
using Wine = harness::sandbox::Wine;

class Check {
public:
    explicit Check(Options options) : options_(std::move(options)), style_{.colour = colours()} {}

    int run()
    {
        // Results written inside the folder checked would be a student's
        // to replace by links beforehand, and a folder of a class's that a
        // check would take for a student's.
        if (lies_within(path_of(options_.out), path_of(options_.folder))) {
            throw std::runtime_error("the results folder " + shown(options_.out) + " lies inside " +
                                     shown(options_.folder) + ", the folder checked: give --out a folder outside it");
        }
        // Students checked again are judged as their class was: its
        // settings first, before anything is compiled or taken.
        if (!options_.students.empty()) {
            earlier_ = earlier_results(path_of(options_.out));
            try {
                take_class_settings(options_, *earlier_, on_windows);
            } catch (const std::invalid_argument& refused) {
                throw std::runtime_error(refused.what());
            }
        }
        compiler_ = find_compiler(options_.windows, options_.compiler);
        confine();
        const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
        // Where nothing holds the runs' total, no more at once than the
        // ceiling holds at each one's own bound.
        const auto held_at = [&](std::size_t bound) {
            return held_in_total_ || on_windows || bound == 0
                       ? cores
                       : std::clamp(static_cast<unsigned>(memory_ceiling() / bound), 1U, cores);
        };
        const unsigned compile_jobs = options_.jobs > 0 ? options_.jobs : held_at(compile_memory);
        const unsigned jobs = options_.jobs > 0 ? options_.jobs : held_at(run_context_.bounds.memory);
        make_work_folder();
        if (options_.windows && !on_windows) {
            prepare_wine();
        }
        // A teacher's whole download may be one archive, opened as a folder.
        std::error_code not_a_file;
        const fs::path folder = path_of(options_.folder);
        const bool archive = fs::is_regular_file(folder, not_a_file) && Door::is_archive(utf8(folder.filename()));
        const IntakeOptions taking{.shape = options_.shape == Options::Shape::class_folder ? IntakeOptions::Shape::class_folder
                                            : options_.shape == Options::Shape::student_folder
                                                ? IntakeOptions::Shape::student_folder
                                                : IntakeOptions::Shape::guess,
                                   .windows = options_.windows || on_windows,
                                   .programs = earlier_ ? earlier_->only : options_.only,
                                   .only_students = options_.students};
        const Intake intake = archive ? take_in(Door::open_archive(folder), taking) : take_in(folder, taking);
        if (!options_.students.empty() && !intake.is_class) {
            throw std::runtime_error(options_.folder + " is one student's folder: STUDENT names are a class's");
        }
        for (const std::string& student : options_.students) {
            if (std::none_of(intake.students.begin(), intake.students.end(),
                             [&](const StudentFolder& found) { return same_name(found.name, student); })) {
                throw std::runtime_error("the class has no student " + shown(student));
            }
        }
        result_ = {.date = date_now(),
                   .version = CHECKER_VERSION,
                   .folder = options_.folder,
                   .is_class = intake.is_class,
                   .windows = options_.windows || on_windows,
                   .required = options_.require,
                   .only = earlier_ ? earlier_->only : options_.only,
                   .points = options_.points,
                   .time_limit = options_.time_limit,
                   .budget = options_.budget,
                   .students = {},
                   .ignored = {}};
        result_.ignored = intake.ignored;
        check_all(intake, compile_jobs, jobs);
        return report();
    }

    ~Check()
    {
        if (!work_.empty()) {
            std::error_code ignored;
            fs::remove_all(work_, ignored);
        }
    }

private:
    // On Linux each run is in a sandbox, for which bubblewrap and the
    // limiter must be there and user namespaces on; said in one line if
    // not. On Windows, a job and a scratch folder.
    void confine()
    {
        run_context_.time_limit = options_.time_limit;
        if (options_.unconfined) {
            say("check-hand-ins: --unconfined: the hand-ins run without a sandbox, with all the rights of this user\n");
            return;
        }
        run_context_.confinement.on = true;
        if (on_windows) {
            return;
        }
        const std::string bwrap = on_path("bwrap");
        if (bwrap.empty()) {
            throw std::runtime_error("bwrap not found: each hand-in runs in bubblewrap's sandbox "
                                     "(Debian: apt-get install bubblewrap)");
        }
        const std::string limiter = on_path("prlimit");
        if (limiter.empty() || !limiter.starts_with("/usr/")) {
            throw std::runtime_error("prlimit not found in /usr: it sets each run's limits in its sandbox "
                                     "(Debian: util-linux)");
        }
        run_context_.confinement.bwrap = bwrap;
        // What the check builds is in its work folder, open to the
        // sandboxes' user: each run binds the program, read-only.
        run_context_.confinement.program_reachable = true;
        run_context_.confinement.limiter = limiter;
        const harness::Outcome probe = harness::run(run_context_, limiter, {.args = {"--version"}});
        if (probe.status != 0) {
            const std::string said = probe.err.substr(0, probe.err.find('\n'));
            throw std::runtime_error("bubblewrap cannot make a sandbox here" +
                                     (as_root() ? " for user " + std::to_string(run_context_.confinement.user) : "") +
                                     ": " + shown(said) +
                                     " (are user namespaces off? --unconfined runs the hand-ins without one)");
        }
        hold_in_total();
    }

    // What the check may take of the machine's memory, all its runs and
    // compiles together.
    std::size_t memory_ceiling() const
    {
#ifdef _WIN32
        return options_.memory_ceiling << 20;
#else
        return options_.memory_ceiling > 0 ? options_.memory_ceiling << 20 : harness::cgroup::machine_memory() / 2;
#endif
    }

    // A cgroup of the check's own, held to its ceiling, below which each
    // confined run and compile gets its own, held to its bounds: its
    // processes' memory together, and their count (Linux, where the
    // kernel gives one to this user). Else each process is held alone,
    // said in one line.
    void hold_in_total()
    {
#ifndef _WIN32
        const harness::cgroup::Found where = harness::cgroup::found();
        std::string why = where.why_not;
        if (why.empty()) {
            try {
                check_group_ = std::make_unique<harness::cgroup::Group>(
                    where.folders, "check-hand-ins-" + std::to_string(getpid()), memory_ceiling(), 0);
                run_context_.confinement.cgroups = check_group_->folders();
                held_in_total_ = true;
                return;
            } catch (const std::exception& error) {
                why = error.what();
            }
        }
        say("check-hand-ins: no cgroup to hold the runs' memory in total: each process is bounded alone (" + why +
            ")\n");
#endif
    }

    // The folder of this check's own: each student's programs as built,
    // the compiles' folders, the Windows test program. Its name is
    // mkdtemp's, which no one can guess or take first, and no one but this
    // user may list it or enter it: as root, its group is the sandboxes'
    // user's, who may pass through it (bubblewrap takes that user before
    // it binds a compile's folders), and nothing else.
    void make_work_folder()
    {
        const fs::path temporary = fs::temp_directory_path();
#ifdef _WIN32
        for (unsigned attempt = 0;; ++attempt) {
            const fs::path folder =
                temporary / ("check-hand-ins-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(attempt));
            std::error_code error;
            if (fs::create_directory(folder, error)) {
                work_ = folder;
                break;
            }
            if (attempt > 1000) {
                throw std::runtime_error("cannot make a folder in " + utf8(temporary) + ": " + error.message());
            }
        }
#else
        std::string name = utf8(temporary / ("check-hand-ins-" + std::to_string(std::time(nullptr)) + "-XXXXXX"));
        if (mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder in " + utf8(temporary) + ": " + std::strerror(errno));
        }
        work_ = path_of(name);
        if (as_root() && run_context_.confinement.on &&
            (chown(name.c_str(), 0, run_context_.confinement.user) != 0 || chmod(name.c_str(), 0710) != 0)) {
            throw std::runtime_error("cannot open " + name + " to the sandboxes' user: " + std::strerror(errno));
        }
#endif
    }

    static void open_to_sandbox(const fs::path& folder)
    {
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }

    // A program's compile, or the taking of one handed in built: what
    // comes before its cases can run.
    struct Build {
        std::size_t student;
        std::size_t program;
        std::function<void()> make;
    };

    // Every student's hand-ins, as the intake took them, and what builds each.
    std::vector<Build> take_hand_ins(const Intake& intake)
    {
        const harness::Context compiling = compile_context(run_context_);
        handins_.resize(intake.students.size());
        std::vector<Build> builds;
        for (std::size_t s = 0; s < intake.students.size(); ++s) {
            const StudentFolder& student = intake.students[s];
            const fs::path built = work_ / ("student-" + std::to_string(s + 1));
            fs::create_directories(built);
            open_to_sandbox(built);
            StudentResult& result = result_.students.emplace_back();
            result.name = student.name;
            result.ignored = student.ignored;
            result.notes = student.notes;
            // Each hand-in stays where it is: the compiles hold them.
            handins_[s].reserve(exercise::program_names().size());
            for (const std::string& program : exercise::program_names()) {
                if (!options_.only.empty() &&
                    std::find(options_.only.begin(), options_.only.end(), program) == options_.only.end()) {
                    continue;
                }
                HandIn& handin = handins_[s].emplace_back();
                handin.program = program;
                const auto taken = std::find_if(student.taken.begin(), student.taken.end(),
                                                [&](const Taken& t) { return t.program == program; });
                if (taken == student.taken.end()) {
                    const auto absent = student.absent.find(program);
                    if (absent != student.absent.end()) {
                        handin.absent = absent->second;
                    }
                    continue;
                }
                handin.file = taken->shown;
                handin.language = taken->language;
                handin.note = taken->note;
                const fs::path output = built / path_of(program + (result_.windows ? ".exe" : ""));
                const std::size_t p = handins_[s].size() - 1;
                if (taken->language == HandIn::Language::built) {
                    builds.push_back({s, p, [&handin, taken, output, this] { take_built(handin, *taken, output); }});
                } else {
                    const fs::path stage = work_ / ("compile-" + std::to_string(s + 1) + "-" + program);
                    builds.push_back({s, p, [&handin, taken, output, stage, compiling, this] {
                                          compile(handin, *taken, compiler_, compiling, stage, output);
                                      }});
                }
            }
        }
        return builds;
    }

    // A built program handed in: read once through the student's door,
    // and what was read is what is written here, checked and run.
    void take_built(HandIn& handin, const Taken& taken, const fs::path& output) const
    {
        const Door::Contents program = taken.door->read(taken.file, largest_built);
        const std::string why = !program.refused.empty() ? "cannot be read: " + program.refused
                                                         : why_it_cannot_start(program.bytes, result_.windows);
        if (!why.empty()) {
            handin.build = HandIn::Build::cannot_start;
            handin.message = why;
            return;
        }
        write_file(output, program.bytes);
        fs::permissions(output, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        handin.build = HandIn::Build::built;
        handin.path = utf8(output);
        handin.runtime = runtime_of(program.bytes, result_.windows);
    }

    // A test process's work: some cases of one program of one student.
    struct Share {
        std::size_t student;
        std::size_t program;
        std::vector<std::string> cases;
        int cost = 0;
        int of = 0; // the cost of all the program's cases
        std::size_t process = 0; // its place among the check's test processes
    };

    // How long a share's test process may take: what its cases may take,
    // at most its share of the budget of the program's whole check (a
    // program that sleeps costs time, not processor time), and never less
    // than one run's time and a little.
    std::chrono::milliseconds limit_of(const Share& share, bool& budgeted) const
    {
        const std::chrono::milliseconds allowed = longest(share.cases.size(), options_.time_limit);
        const std::chrono::milliseconds floor = options_.time_limit + std::chrono::seconds{5};
        const std::chrono::milliseconds part =
            std::max(floor, std::chrono::duration_cast<std::chrono::milliseconds>(options_.budget) * share.cost /
                                std::max(share.of, 1));
        budgeted = part < allowed;
        return std::min(allowed, part);
    }

    // The shares of a built program's cases: a few cases each, so that a
    // program's slow cases spread over the cores.
    std::vector<Share> shares_of(std::size_t s, std::size_t p) const
    {
        const std::vector<Case> cases = cases_of(handins_[s][p].program);
        const int most = 3;
        int of = 0;
        for (const Case& one : cases) {
            of += one.cost;
        }
        std::vector<Share> shares;
        Share share{s, p, {}, 0, of};
        for (const Case& one : cases) {
            if (share.cost + one.cost > most && !share.cases.empty()) {
                shares.push_back(share);
                share = {s, p, {}, 0, of};
            }
            share.cases.push_back(one.name);
            share.cost += one.cost;
        }
        if (!share.cases.empty()) {
            shares.push_back(share);
        }
        return shares;
    }

    // Builds and judges every hand-in on `jobs` threads, at most
    // `compile_jobs` of them compiling at once, each program's shares
    // starting as soon as it is built, so that compiles and runs overlap.
    // Of what is ready, what starts first is as starts_before orders it.
    void check_all(const Intake& intake, unsigned compile_jobs, unsigned jobs)
    {
        std::vector<Build> builds = take_hand_ins(intake);
        left_.assign(result_.students.size(), 0);
        reports_.resize(result_.students.size());
        shares_left_.resize(result_.students.size());
        std::vector<std::vector<bool>> building(handins_.size());
        for (std::size_t s = 0; s < handins_.size(); ++s) {
            reports_[s].resize(handins_[s].size());
            shares_left_[s].assign(handins_[s].size(), 0);
            building[s].assign(handins_[s].size(), false);
            left_[s] = handins_[s].size();
        }
        std::size_t cases = 0;
        for (const Build& build : builds) {
            building[build.student][build.program] = true;
            cases += cases_of(handins_[build.student][build.program].program).size();
        }
        {
            const std::lock_guard lock(mutex_);
            progress_.emplace(result_.is_class ? result_.students.size() : 0, cases);
            // Programs with nothing to build (not handed in) are judged at once.
            for (std::size_t s = 0; s < handins_.size(); ++s) {
                for (std::size_t p = 0; p < handins_[s].size(); ++p) {
                    if (!building[s][p]) {
                        finish_program(s, p);
                    }
                }
            }
            draw_live();
        }

        // The work ready to start, as it became ready.
        struct Work {
            Weighed weighed;
            std::function<void()> run;
        };
        std::vector<Work> ready;
        std::mutex queue;
        std::condition_variable changed;
        std::size_t outstanding = builds.size(); // taken or ready, not yet ended
        unsigned compiling = 0;
        std::size_t processes = 0;
        std::exception_ptr failure;
        const auto built = [&](std::size_t s, std::size_t p) {
            if (handins_[s][p].build != HandIn::Build::built) {
                const std::lock_guard lock(mutex_);
                progress_->dropped(cases_of(handins_[s][p].program).size());
                finish_program(s, p);
                return;
            }
            std::vector<Share> shares = shares_of(s, p);
            {
                const std::lock_guard lock(mutex_);
                shares_left_[s][p] = static_cast<int>(shares.size());
            }
            const std::lock_guard lock(queue);
            for (Share& share : shares) {
                share.process = processes++;
                ++outstanding;
                ready.push_back({{s, share.cost}, [this, share] { judge(share); }});
            }
        };
        for (Build& build : builds) {
            ready.push_back({{build.student, 0, true}, [&built, &build] {
                                 build.make();
                                 built(build.student, build.program);
                             }});
        }
        const auto work = [&] {
            std::unique_lock lock(queue);
            for (;;) {
                // The first of those that may start now: a compile only where
                // fewer than compile_jobs run.
                auto next = ready.end();
                for (auto it = ready.begin(); it != ready.end(); ++it) {
                    if ((!it->weighed.builds || compiling < std::max(1U, compile_jobs)) &&
                        (next == ready.end() || starts_before(it->weighed, next->weighed))) {
                        next = it;
                    }
                }
                if (failure || (next == ready.end() && outstanding == 0)) {
                    changed.notify_all();
                    return;
                }
                if (next == ready.end()) {
                    changed.wait(lock);
                    continue;
                }
                const Work taken = std::move(*next);
                ready.erase(next);
                compiling += taken.weighed.builds ? 1 : 0;
                lock.unlock();
                std::exception_ptr failed;
                try {
                    taken.run();
                } catch (...) {
                    failed = std::current_exception();
                }
                lock.lock();
                compiling -= taken.weighed.builds ? 1 : 0;
                --outstanding;
                if (failed && !failure) {
                    failure = failed;
                }
                changed.notify_all();
            }
        };

        // The live line, rewritten as the time of the longest run goes by.
        std::condition_variable stop;
        bool stopping = false;
        std::thread ticker;
        if (live_ != nullptr) {
            ticker = std::thread([&] {
                std::unique_lock lock(mutex_);
                while (!stop.wait_for(lock, std::chrono::milliseconds{250}, [&] { return stopping; })) {
                    draw_live();
                }
            });
        }
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < std::max(1U, jobs); ++t) {
            threads.emplace_back(work);
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        {
            const std::lock_guard lock(mutex_);
            stopping = true;
            clear_live();
        }
        stop.notify_all();
        if (ticker.joinable()) {
            ticker.join();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // The live line of the check on its terminal, drawn again over itself:
    // with mutex_ held.
    void draw_live()
    {
        if (live_ == nullptr || !progress_) {
            return;
        }
        const std::string line =
            progress_->line(Progress::Clock::now(), std::max<std::size_t>(columns_of(live_), 2) - 1);
        const std::size_t width = display_width(line);
        std::fputs(("\r" + line + std::string(live_width_ > width ? live_width_ - width : 0, ' ')).c_str(), live_);
        std::fflush(live_);
        live_width_ = width;
    }

    void clear_live()
    {
        if (live_ != nullptr && live_width_ > 0) {
            std::fputs(("\r" + std::string(live_width_, ' ') + "\r").c_str(), live_);
            std::fflush(live_);
            live_width_ = 0;
        }
    }

    // A line of the check's, said above the live line: with mutex_ held.
    void say_above_live(const std::string& text)
    {
        clear_live();
        say(text);
        draw_live();
    }

    // Where a test process's socket to the sandbox it is handed is.
    static constexpr int handed_sandbox_descriptor = 3;

    // A socket to this thread's sandbox for the next test process of native
    // confined runs (Linux), the thread's sandbox started first where it has
    // none or its launcher has gone; -1 where there is none (Wine, Windows,
    // unconfined, or it cannot start: the test process then starts its own).
    int sandbox_for_a_test_process() const
    {
#ifdef _WIN32
        return -1;
#else
        thread_local std::unique_ptr<harness::sandbox::SandboxForTestProcesses> held;
        if (!run_context_.confinement.on || wine_) {
            return -1;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (!held) {
                    held = std::make_unique<harness::sandbox::SandboxForTestProcesses>(run_context_.confinement);
                }
                if (const int socket = held->hand_over(); socket >= 0) {
                    return socket;
                }
            } catch (const std::exception&) {
            }
            held.reset();
        }
        return -1;
#endif
    }

    void judge(const Share& share)
    {
        const HandIn& handin = handins_[share.student][share.program];
        JudgeCall call{.program = handin.program,
                       .folder = utf8(path_of(handin.path).parent_path()),
                       .runtime = handin.runtime,
                       .cases = share.cases,
                       .time_limit = options_.time_limit,
                       .confinement = run_context_.confinement,
                       .wine = wine_};
        bool budgeted = false;
        const std::chrono::milliseconds limit = limit_of(share, budgeted);
        {
            const std::lock_guard lock(mutex_);
            if (progress_) {
                const std::string& student = result_.students[share.student].name;
                progress_->started(share.process,
                                   (result_.is_class ? shown(student) + "'s " : std::string()) + handin.program,
                                   Progress::Clock::now());
            }
        }
        harness::Outcome ran;
        // The test process itself: this program, read code, held to no bound.
        harness::Context own;
        own.bounds = {.output = std::size_t{64} << 20, .processor = std::chrono::seconds{0}, .memory = 0, .processes = 0};
        const int sandbox = sandbox_for_a_test_process();
        if (sandbox >= 0) {
            call.confinement.sandbox_socket = handed_sandbox_descriptor;
        }
        try {
            ran = harness::run(own, harness::this_program(),
                               {.args = judge_words(call), .time_limit = limit, .passed = sandbox});
        } catch (const std::exception& error) {
            ran.err = error.what();
            ran.status = 2;
        }
#ifndef _WIN32
        if (sandbox >= 0) {
            close(sandbox);
        }
#endif
        Report report = read_report(ran, call.cases);
        if (report.died && report.died->timed_out && budgeted) {
            report.died->too_slow = true;
        }
        const std::lock_guard lock(mutex_);
        if (progress_) {
            progress_->ended(share.process, share.cases.size());
        }
        Gathered& gathered = reports_[share.student][share.program];
        gathered.results.insert(gathered.results.end(), report.results.begin(), report.results.end());
        if (report.died && !gathered.died) {
            gathered.died = report.died;
        }
        if (--shares_left_[share.student][share.program] == 0) {
            finish_program(share.student, share.program);
        }
    }

    void finish_program(std::size_t s, std::size_t p)
    {
        Gathered& gathered = reports_[s][p];
        // In the order of the program's cases, however its shares ended.
        const std::vector<Case> cases = cases_of(handins_[s][p].program);
        const auto place = [&](const CaseResult& result) {
            return std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return c.name == result.name; }) -
                   cases.begin();
        };
        std::stable_sort(gathered.results.begin(), gathered.results.end(),
                         [&](const CaseResult& a, const CaseResult& b) { return place(a) < place(b); });
        result_.students[s].programs.resize(handins_[s].size());
        result_.students[s].programs[p] = check::judge(handins_[s][p], gathered.results, gathered.died, options_.require);
        if (!result_.is_class) {
            // One student: a line as each program ends, and where a failed one first differs.
            const ProgramResult& program = result_.students[s].programs[p];
            say_above_live(program_line(program, name_width(), style_) + "\n" + failure_lines(program, name_width()));
        } else if (--left_[s] == 0) {
            ++students_done_;
            if (progress_) {
                progress_->student_done();
            }
            say_above_live(std::to_string(students_done_) + "/" + std::to_string(result_.students.size()) + " " +
                shown(result_.students[s].name) + ": " + in_a_line(result_.students[s]) + "\n");
        }
    }

    static std::size_t name_width()
    {
        std::size_t width = 0;
        for (const std::string& program : exercise::program_names()) {
            width = std::max(width, program.size());
        }
        return width;
    }

    // Writes every report, keeping the rows of a class's students not
    // checked again from the last check in the same folder.
    int report()
    {
        const ResultsFolder out(path_of(options_.out));
        if (earlier_) {
            merge_earlier();
        }
        if (result_.is_class) {
            std::vector<std::string> names;
            for (const StudentResult& student : result_.students) {
                names.push_back(student.name);
            }
            const std::vector<std::string> folders = student_folders(names);
            for (std::size_t s = 0; s < result_.students.size(); ++s) {
                result_.students[s].results = "students/" + folders[s];
            }
            if (options_.students.empty()) {
                out.remove("students");
            }
            for (const StudentResult& student : result_.students) {
                if (options_.students.empty() ||
                    std::any_of(options_.students.begin(), options_.students.end(),
                                [&](const std::string& given) { return same_name(given, student.name); })) {
                    write_student(out, path_of(student.results), student);
                }
            }
            out.write("summary.txt", class_table(result_));
            out.write("results.csv", results_csv(result_));
            out.write("grades.csv", grades_csv(result_));
            out.write("results.md", results_markdown(result_));
            out.write("junit.xml", junit_xml(result_));
            out.write("results.json", results_json(result_));
            say("\n" + class_table(result_, style_));
        } else {
            const StudentResult& student = result_.students.front();
            write_student(out, {}, student);
            out.write("grades.csv", grades_csv(result_));
            out.write("results.md", results_markdown(result_));
            out.write("junit.xml", junit_xml(result_));
            // The programs' lines were shown as each ended: the rest.
            say(summary_end(student, result_));
        }
        say("The results are in " + shown(utf8(fs::absolute(path_of(options_.out)))) + "\n");
        bool all_passed = true;
        bool any_handed_in = false;
        for (const StudentResult& student : result_.students) {
            for (const ProgramResult& program : student.programs) {
                all_passed = all_passed &&
                             (program.verdict == Verdict::passed || program.verdict == Verdict::not_handed_in);
                any_handed_in = any_handed_in || program.verdict != Verdict::not_handed_in;
            }
        }
        // A folder with no program of the exercise in it is most often the
        // wrong folder: no pass.
        if (!any_handed_in) {
            std::fprintf(stderr, "check-hand-ins: nothing handed in: %s holds no program of the exercise\n",
                         shown(options_.folder).c_str());
            return 2;
        }
        return all_passed ? 0 : 1;
    }

    void write_student(const ResultsFolder& out, const fs::path& folder, const StudentResult& student)
    {
        out.write(folder / "summary.txt", summary(student, result_));
        out.write(folder / "failures.txt", failures(student, result_));
        out.write(folder / "feedback.txt", feedback(student, result_));
        out.write(folder / "results.csv", student_csv(student, result_));
        out.write(folder / "results.json", student_json(student, result_));
    }

    // The last check's results in `out`, of the class checked again.
    static CheckResult earlier_results(const fs::path& out)
    {
        const std::string text = read_file(out / "results.json");
        if (text.empty()) {
            throw std::runtime_error("no earlier results of the class in " + utf8(out) +
                                     ": check the whole class first, then students again");
        }
        try {
            return read_results_json(text);
        } catch (const std::runtime_error& error) {
            throw std::runtime_error("the class's results in " + utf8(out) + " cannot be read (" + error.what() +
                                     "): check the whole class again");
        }
    }

    // The students not checked again keep their rows, in the class's
    // order; those checked again keep their programs not checked again
    // (under --only).
    void merge_earlier()
    {
        std::vector<StudentResult> merged;
        for (const StudentResult& student : earlier_->students) {
            const auto again = std::find_if(result_.students.begin(), result_.students.end(),
                                            [&](const StudentResult& s) { return s.name == student.name; });
            if (again == result_.students.end()) {
                merged.push_back(student);
                continue;
            }
            StudentResult kept = *again;
            kept.programs = student.programs;
            for (const ProgramResult& program : again->programs) {
                const auto same = std::find_if(kept.programs.begin(), kept.programs.end(), [&](const ProgramResult& p) {
                    return p.handin.program == program.handin.program;
                });
                if (same == kept.programs.end()) {
                    kept.programs.push_back(program);
                } else {
                    *same = program;
                }
            }
            merged.push_back(kept);
        }
        for (const StudentResult& student : result_.students) {
            if (std::none_of(merged.begin(), merged.end(), [&](const StudentResult& s) { return s.name == student.name; })) {
                merged.push_back(student);
            }
        }
        result_.students = merged;
    }

    // Wine for the Windows programs: its loader and server, the console
    // host behind which each runs copied where the sandboxes' user reads
    // it, and the prefix that each run's sandbox sees through an overlay,
    // made once for this user, in a sandbox too, without a drive onto the
    // rest of the disk: H: is the hand-in's built programs, J: the host's
    // folder. The test processes that judge them run here, outside Wine.
    void prepare_wine()
    {
        if (!run_context_.confinement.on) {
            throw std::runtime_error("--windows runs Wine in a sandbox: not with --unconfined");
        }
        Wine wine;
        const std::vector<std::pair<std::string, std::string>> candidates{
            {"/usr/lib/wine/wine64", "/usr/lib/wine/wineserver"}, {on_path("wine64"), on_path("wineserver")}};
        for (const auto& [loader, server] : candidates) {
            std::error_code error;
            if (!wine.loader.empty() || loader.empty()) {
                continue;
            }
            const std::string real_loader = utf8(fs::canonical(path_of(loader), error));
            const std::string real_server = error ? "" : utf8(fs::canonical(path_of(server), error));
            if (!error && real_loader.starts_with("/usr/") && real_server.starts_with("/usr/")) {
                wine.loader = real_loader;
                wine.server = real_server;
            }
        }
        if (wine.loader.empty()) {
            throw std::runtime_error("wine64 not found in /usr: --windows runs the programs under Wine "
                                     "(Debian: apt-get install wine wine64 wine64-preloader)");
        }
        std::error_code error;
        if (!fs::exists(path_of(wine.loader).parent_path() / "wine64-preloader", error)) {
            throw std::runtime_error("wine64-preloader not found beside " + wine.loader +
                                     ": without it one Wine start in a few thousand fails (Debian: apt-get install "
                                     "wine64-preloader)");
        }
        std::string host = options_.console_host;
        if (host.empty()) {
            host = utf8(path_of(harness::this_program()).parent_path() / "console_host.exe");
        }
        if (!fs::is_regular_file(path_of(host), error)) {
            throw std::runtime_error("the console host of the Windows build, console_host.exe, not found at " + host +
                                     ": name it with --console-host (the Windows .zip holds it)");
        }
        const fs::path hosts = work_ / "console-host";
        fs::create_directories(hosts);
        open_to_sandbox(hosts);
        fs::copy_file(path_of(host), hosts / "console_host.exe");
        wine.console_host = utf8(hosts / "console_host.exe");
        wine.prefix = utf8(wine_prefix(wine));
        wine_ = wine;
    }

    // The prefix, made once in this user's cache (root's in /var/cache,
    // where the sandboxes' user reads it), under a lock against another
    // check making it at the same time.
    fs::path wine_prefix([[maybe_unused]] const Wine& wine)
    {
        fs::path cache;
        if (as_root()) {
            cache = "/var/cache/class-exercises";
        } else if (const std::optional<std::string> xdg = harness::environment_variable("XDG_CACHE_HOME");
                   xdg && !xdg->empty()) {
            cache = path_of(*xdg) / "class-exercises";
        } else {
            cache = path_of(harness::environment_variable("HOME").value_or("/tmp")) / ".cache" / "class-exercises";
        }
        fs::create_directories(cache);
        open_to_sandbox(cache);
        const fs::path prefix = cache / "wine-prefix";
        const fs::path made = prefix / ".made-by-check-hand-ins";
#ifndef _WIN32
        const int lock = open(utf8(cache / "wine-prefix.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (lock < 0 || flock(lock, LOCK_EX) != 0) {
            throw std::runtime_error("cannot lock " + utf8(cache / "wine-prefix.lock"));
        }
        struct Unlock {
            int fd;
            ~Unlock() { close(fd); }
        } unlock{lock};
        std::error_code error;
        if (wine_prefix_is_current(read_file(made))) {
            return prefix;
        }
        say(fs::exists(made, error)
                ? "check-hand-ins: making the Wine prefix for Windows programs again, as this check makes it "
                  "(a minute at most)\n"
                : "check-hand-ins: making the Wine prefix for Windows programs, once (a minute at most)\n");
        fs::remove_all(prefix, error);
        fs::create_directories(prefix);
        if (as_root() &&
            chown(utf8(prefix).c_str(), run_context_.confinement.user, run_context_.confinement.user) != 0) {
            throw std::runtime_error("cannot give " + utf8(prefix) + " to the sandboxes' user");
        }
        harness::Context making = run_context_;
        making.time_limit = std::chrono::minutes{5};
        making.bounds = {.output = std::size_t{1} << 20, .processor = std::chrono::seconds{0}, .memory = 0,
                         .processes = 512};
        making.confinement = harness::sandbox::wine_prefix_confinement(
            run_context_.confinement,
            {.loader = wine.loader, .server = wine.server, .prefix = utf8(prefix), .console_host = wine.console_host});
        // A crash ends at once, without waiting for a debugger; the server
        // has saved the prefix before the sandbox ends.
        const harness::Outcome made_it = harness::run(
            making, "/usr/bin/sh",
            {.args = {"-c",
                      "\"$0\" wineboot --init && \"$0\" reg add 'HKLM\\Software\\Microsoft\\Windows "
                      "NT\\CurrentVersion\\AeDebug' /v Debugger /d '' /f && \"$1\" -w",
                      wine.loader, wine.server}});
        if (made_it.status != 0) {
            throw std::runtime_error("Wine could not make its prefix: " + shown(made_it.err.substr(0, 300)));
        }
        fs::remove(prefix / "dosdevices" / "z:", error);
        fs::create_directory_symlink("/run/handin", prefix / "dosdevices" / "h:");
        fs::create_directory_symlink("/run/judge", prefix / "dosdevices" / "j:");
        std::ofstream(made) << wine_prefix_stamp(CHECKER_VERSION);
#endif
        return prefix;
    }

    struct Gathered {
        std::vector<CaseResult> results;
        std::optional<Died> died;
    };

    Options options_;
    Style style_;
#ifndef _WIN32
    std::unique_ptr<harness::cgroup::Group> check_group_; // outlives every run below it
#endif
    bool held_in_total_ = false;
    Compiler compiler_;
    harness::Context run_context_;
    std::optional<Wine> wine_;
    fs::path work_;
    CheckResult result_;
    std::optional<CheckResult> earlier_; // the class's last results, where some students are checked again
    std::vector<std::vector<HandIn>> handins_;
    std::vector<std::vector<Gathered>> reports_;
    std::vector<std::vector<int>> shares_left_;
    std::vector<std::size_t> left_;
    std::size_t students_done_ = 0;
    std::optional<Progress> progress_; // while the programs are judged
    FILE* live_ = live_stream();
    std::size_t live_width_ = 0; // of the live line drawn last
    std::mutex mutex_;
};

#ifndef _WIN32
// Hidden, for bench/check-times, which runs the same sandboxes without the
// check: the words that start a confined run as the check starts each one,
// or a compile as it compiles, NUL after each; or the seccomp filter's
// bytes. The program is copied in from descriptor 3, the filter read from
// descriptor 4; as root, bubblewrap is started as the sandboxes' user.
//   --sandbox-words run PROGRAM [ARG...]
//   --sandbox-words compile SOURCES OUT PROGRAM [ARG...]
//   --sandbox-filter
int sandbox_words(const std::vector<std::string>& args)
{
    std::string out;
    if (args.front() == "--sandbox-filter") {
        out = harness::sandbox::filter_program();
    } else {
        harness::Context context;
        context.confinement = {.on = true, .bwrap = on_path("bwrap"), .limiter = on_path("prlimit")};
        const bool compile = args.size() >= 6 && args[1] == "compile";
        if (!compile && !(args.size() >= 3 && args[1] == "run")) {
            throw std::invalid_argument("--sandbox-words run PROGRAM [ARG...], or compile SOURCES OUT PROGRAM [ARG...]");
        }
        const std::size_t program = compile ? 4 : 2;
        if (compile) {
            context = compile_context(context);
            context.confinement = harness::sandbox::compile_confinement(context.confinement, args[2], args[3], "");
        }
        const std::vector<std::string> program_args(args.begin() + static_cast<long>(program) + 1, args.end());
        for (const std::string& word : harness::sandbox::confined_words(context, args[program], program_args)) {
            out += word + '\0';
        }
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
#endif

} // namespace
} // namespace check

int main(int argc, char** argv)
{
#ifndef _WIN32
    // What the caller left open (a script's `exec 3>log`, a job server's
    // pipe, an editor's terminal, a folder) is none of the check's, and
    // would reach every process that it starts, a hand-in's too: closed
    // before anything else is opened. A test process keeps the socket of
    // the sandbox that the check hands it, which its words name.
    int kept = -1;
    for (int at = 1; at + 1 < argc && std::strcmp(argv[1], "--judge") == 0; ++at) {
        if (std::strcmp(argv[at], "--sandbox-socket") == 0) {
            kept = std::atoi(argv[at + 1]);
        }
    }
    const auto close_all = [](int first, int last) {
        if (first <= last && close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) != 0) {
            const long most = std::min({static_cast<long>(last), sysconf(_SC_OPEN_MAX) - 1, 65535L});
            for (int fd = first; fd <= most; ++fd) {
                close(fd);
            }
        }
    };
    if (kept >= 3 && kept < 65536) {
        close_all(3, kept - 1);
        close_all(kept + 1, INT_MAX);
        fcntl(kept, F_SETFD, FD_CLOEXEC);
    } else {
        close_all(3, INT_MAX);
    }
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (!args.empty() && args.front() == "--judge") {
            return check::judge_main(args, argv[0]);
        }
#ifndef _WIN32
        if (!args.empty() && (args.front() == "--sandbox-words" || args.front() == "--sandbox-filter")) {
            return check::sandbox_words(args);
        }
#endif
    } catch (const std::exception& error) {
        std::fprintf(stderr, "check-hand-ins: a test process could not run: %s\n", error.what());
        return 2;
    }
    // GoogleTest's own options are a test process's alone; the check's
    // are its own, --help among them.
    int no_arguments = 1;
    testing::InitGoogleTest(&no_arguments, argv);
    check::Options options;
    try {
        options = check::parse_options(args);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "check-hand-ins: %s\n", error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(check::usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("check-hand-ins %s\n", CHECKER_VERSION);
        return 0;
    }
    try {
        return check::Check(options).run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "check-hand-ins: the check could not run: %s\n", error.what());
        return 2;
    }
}
