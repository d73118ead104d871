// The kernel's control groups: finding where a check may make its own,
// making them with their bounds, joining them from a child about to start
// a run, and removing them once the run has gone (see cgroup_posix.hpp).
#include "cgroup_posix.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harness::cgroup {
namespace {

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `text` to a file of a group, as the kernel takes it: in one write.
bool write_text(const std::string& path, const std::string& text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    close(fd);
    errno = error;
    return written;
}

std::vector<std::string> words_of(const std::string& text, char between)
{
    std::vector<std::string> words;
    std::string word;
    std::istringstream in(text);
    while (std::getline(in, word, between)) {
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

bool holds_word(const std::string& text, const std::string& word)
{
    for (const std::string& one : words_of(text, ' ')) {
        if (one == word || one == word + "\n") {
            return true;
        }
    }
    return false;
}

// A counter of a file of lines "NAME VALUE" (memory.events, memory.oom_control).
unsigned long counter(const std::string& path, const std::string& name)
{
    std::istringstream in(read_text(path));
    std::string key;
    unsigned long value = 0;
    while (in >> key >> value) {
        if (key == name) {
            return value;
        }
    }
    return 0;
}

// Where a hierarchy is mounted: the mount point and the group that it
// shows at its top (not the hierarchy's own root inside a cgroup
// namespace), for cgroup2 or for cgroup v1's `controller`.
struct Mount {
    std::string point;
    std::string root;
};

std::optional<Mount> mount_of(const std::string& controller)
{
    std::istringstream lines(read_text("/proc/self/mountinfo"));
    for (std::string line; std::getline(lines, line);) {
        // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
        const std::vector<std::string> fields = words_of(line, ' ');
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") {
            ++dash;
        }
        if (fields.size() < 5 || dash + 3 >= fields.size()) {
            continue;
        }
        const std::string& type = fields[dash + 1];
        const std::vector<std::string> options = words_of(fields[dash + 3], ',');
        const bool wanted = controller.empty()
                                ? type == "cgroup2"
                                : type == "cgroup" && std::find(options.begin(), options.end(), controller) != options.end();
        if (wanted) {
            return Mount{fields[4], fields[3]};
        }
    }
    return std::nullopt;
}

// The folder of the group that this process is in, in the hierarchy of
// `controller` (cgroup v1), or in cgroup2's (empty); none if not mounted.
std::optional<std::string> own_folder(const std::string& controller)
{
    const std::optional<Mount> mount = mount_of(controller);
    if (!mount) {
        return std::nullopt;
    }
    std::istringstream lines(read_text("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        // ID:CONTROLLERS:PATH, cgroup2's with no controllers.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::vector<std::string> controllers = words_of(line.substr(first + 1, second - first - 1), ',');
        const bool wanted = controller.empty() ? controllers.empty() && line.substr(0, first) == "0"
                                               : std::find(controllers.begin(), controllers.end(), controller) !=
                                                     controllers.end();
        if (!wanted) {
            continue;
        }
        std::string path = line.substr(second + 1);
        if (mount->root != "/" && path.starts_with(mount->root)) {
            path = path.substr(mount->root.size());
        }
        return mount->point + (path == "/" ? "" : path);
    }
    return std::nullopt;
}

// Gives cgroup v2's memory and pids controllers to the groups below
// `folder`, where its own group has them: false if it could not.
bool hand_down_controllers(const std::string& folder)
{
    const std::string given = read_text(folder + "/cgroup.subtree_control");
    const std::string held = read_text(folder + "/cgroup.controllers");
    if (!holds_word(given, "memory") && !write_text(folder + "/cgroup.subtree_control", "+memory")) {
        return false;
    }
    if (holds_word(held, "pids") && !holds_word(given, "pids")) {
        write_text(folder + "/cgroup.subtree_control", "+pids");
    }
    return true;
}

// Whether a group holds groups of its own, which no wait removes.
bool holds_groups(const std::string& folder)
{
    DIR* listing = opendir(folder.c_str());
    bool found = false;
    for (dirent* entry = listing ? readdir(listing) : nullptr; entry != nullptr && !found; entry = readdir(listing)) {
        const std::string name = entry->d_name;
        found = entry->d_type == DT_DIR && name != "." && name != "..";
    }
    if (listing != nullptr) {
        closedir(listing);
    }
    return found;
}

} // namespace

Found found()
{
    if (const std::optional<std::string> unified = own_folder("")) {
        if (holds_word(read_text(*unified + "/cgroup.controllers"), "memory")) {
            if (access(unified->c_str(), W_OK) != 0) {
                return {{}, "cgroup v2's group " + *unified + " is not this user's to write"};
            }
            if (!hand_down_controllers(*unified)) {
                return {{}, "cgroup v2's group " + *unified + " cannot hand its memory controller down (" +
                                std::strerror(errno) + ": processes of its own in it?)"};
            }
            return {{*unified}, ""};
        }
    }
    const std::optional<std::string> memory = own_folder("memory");
    if (!memory) {
        return {{}, "neither cgroup v2 nor v1 gives a memory controller here"};
    }
    if (access(memory->c_str(), W_OK) != 0) {
        return {{}, "cgroup v1's memory group " + *memory + " is not this user's to write"};
    }
    Found where{{*memory}, ""};
    if (const std::optional<std::string> pids = own_folder("pids"); pids && access(pids->c_str(), W_OK) == 0) {
        where.folders.push_back(*pids);
    }
    return where;
}

Group::Group(const std::vector<std::string>& under, const std::string& name, std::size_t memory, unsigned processes)
    : unified_(under.size() == 1 && exists(under.front() + "/cgroup.controllers"))
{
    const std::string bytes = memory > 0 ? std::to_string(memory) : "max";
    const auto refuse = [&](const std::string& what) {
        const std::string why = std::strerror(errno);
        remove();
        throw std::runtime_error("cannot make the cgroup " + what + ": " + why);
    };
    for (const std::string& parent : under) {
        if (unified_ && !hand_down_controllers(parent)) {
            refuse(parent + "/" + name);
        }
        const std::string folder = parent + "/" + name;
        if (mkdir(folder.c_str(), 0755) != 0) {
            refuse(folder);
        }
        folders_.push_back(folder);
        const int join = open((folder + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
        if (join < 0) {
            refuse(folder);
        }
        joins_.push_back(join);
        // Swap held too: the whole of what the run takes is its memory.
        // cgroup v1 holds memory and swap together (memsw), at least the
        // memory; v2 holds swap apart, here to none.
        bool set = true;
        if (unified_) {
            set = write_text(folder + "/memory.max", bytes) &&
                  (!exists(folder + "/memory.swap.max") || write_text(folder + "/memory.swap.max", memory > 0 ? "0" : "max"));
        } else if (memory > 0 && exists(folder + "/memory.limit_in_bytes")) {
            set = write_text(folder + "/memory.limit_in_bytes", bytes) &&
                  (!exists(folder + "/memory.memsw.limit_in_bytes") ||
                   write_text(folder + "/memory.memsw.limit_in_bytes", bytes));
        }
        if (set && processes > 0 && exists(folder + "/pids.max")) {
            set = write_text(folder + "/pids.max", std::to_string(processes));
        }
        if (!set) {
            refuse(folder);
        }
    }
}

Group::~Group()
{
    remove();
}

bool Group::join() const noexcept
{
    for (const int fd : joins_) {
        // "0": the process that writes.
        if (::write(fd, "0", 1) != 1) {
            return false;
        }
    }
    return true;
}

bool Group::admit(pid_t pid) const noexcept
{
    char number[24];
    const int length = std::snprintf(number, sizeof number, "%ld", static_cast<long>(pid));
    for (const int fd : joins_) {
        if (::write(fd, number, static_cast<std::size_t>(length)) != length) {
            return false;
        }
    }
    return true;
}

bool Group::ran_out_of_memory() const
{
    if (removed_) {
        return ran_out_;
    }
    for (const std::string& folder : folders_) {
        if (counter(folder + (unified_ ? "/memory.events" : "/memory.oom_control"), "oom_kill") > 0) {
            return true;
        }
    }
    return false;
}

bool Group::reached_its_memory() const
{
    if (removed_) {
        return reached_;
    }
    for (const std::string& folder : folders_) {
        const unsigned long reached = unified_ ? counter(folder + "/memory.events", "max")
                                               : std::strtoul(read_text(folder + "/memory.failcnt").c_str(), nullptr, 10);
        if (reached > 0) {
            return true;
        }
    }
    return false;
}

void Group::remove() noexcept
{
    if (removed_) {
        return;
    }
    try {
        ran_out_ = ran_out_of_memory();
        reached_ = reached_its_memory();
    } catch (...) {
        ran_out_ = false;
    }
    removed_ = true;
    for (const int fd : joins_) {
        close(fd);
    }
    joins_.clear();
    // What a run leaves is ending already (its sandbox's first process
    // dies with the harness's child, and its namespace with that one): it
    // is killed again here, then waited for, as long as a machine far too
    // busy could take, before the group is given up on.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds{30};
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
        try {
            while (rmdir(folder->c_str()) != 0 && errno == EBUSY && !holds_groups(*folder) &&
                   std::chrono::steady_clock::now() < until) {
                if (!(unified_ && write_text(*folder + "/cgroup.kill", "1"))) {
                    std::istringstream listed(read_text(*folder + "/cgroup.procs"));
                    for (pid_t pid = 0; listed >> pid;) {
                        ::kill(pid, SIGKILL);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds{2});
            }
        } catch (...) {
        }
    }
}

std::unique_ptr<Group> run_group(const std::vector<std::string>& under, const Bounds& bounds)
{
    if (under.empty()) {
        return nullptr;
    }
    static std::atomic<unsigned long> made{0};
    const std::string name = "run-" + std::to_string(getpid()) + "-" + std::to_string(made++);
    // bubblewrap's own two processes, outside the sandbox and its first
    // inside, beside those that the limiter counts in the sandbox (which
    // already counts that first one as the bound's own): the group holds
    // a run to as many as the limiter does, whatever of it the limiter
    // does not count.
    constexpr unsigned sandbox_processes = 2;
    return std::make_unique<Group>(under, name, bounds.memory,
                                   bounds.processes > 0 ? bounds.processes + sandbox_processes : 0);
}

std::size_t machine_memory()
{
    std::istringstream lines(read_text("/proc/meminfo"));
    for (std::string line; std::getline(lines, line);) {
        unsigned long long kibibytes = 0;
        if (std::sscanf(line.c_str(), "MemTotal: %llu kB", &kibibytes) == 1) {
            return static_cast<std::size_t>(kibibytes) * 1024;
        }
    }
    return 0;
}

} // namespace harness::cgroup
