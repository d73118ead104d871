// A confined run's sandbox on Linux, stated as a value: what it shows of
// the host and where, read-only or not, its namespaces and flags, its
// user, its environment, its limits and the descriptors it is passed. One
// pure function turns it into bubblewrap's words, so that the policy
// stands in one place and its tests read every word it makes. Each kind of
// confined run the check makes (a hand-in's run, a compile, a run under
// Wine and the making of Wine's prefix) has its settings made here too.
#pragma once

#include "harness/program_run.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harness::sandbox {

// A file or folder of the host that the sandbox shows, or a link it makes.
struct Mount {
    enum class Kind {
        read_only,          // bound read-only
        read_only_if_there, // bound read-only where the host has it
        writable,           // bound, writable
        device,             // a device bound as it is
        link,               // a symbolic link: `host` is what it points to
    };
    Kind kind = Kind::read_only;
    std::string host;
    std::string inside;

    bool operator==(const Mount&) const = default;
};

// What the limiter sets inside the sandbox before the command starts,
// where they hold for the sandbox's own user namespace alone. Zero: no
// bound (but `file`, which always holds).
struct Limits {
    std::size_t processor_seconds = 0; // soft; the hard one a second later
    std::size_t memory = 0;            // bytes of address space of each process
    unsigned processes = 0;            // at once, the sandbox's first included
    std::size_t file = 0;              // bytes of the largest file written

    bool operator==(const Limits&) const = default;
};

struct Policy {
    std::string bwrap = "bwrap";
    // Namespaces and flags.
    bool unshare_all = true;          // its own user, process, mount, network, IPC, UTS, cgroup namespaces
    bool own_user_namespace = true;   // the user namespace even where bubblewrap would skip it
    bool no_user_namespaces = true;   // none made inside
    bool own_session = true;          // no terminal reached through a session's
    bool dies_with_parent = true;     // ended with the harness
    bool drops_capabilities = true;   // none kept, even as root inside
    int seccomp_descriptor = -1;      // the filter that bubblewrap applies to the command; -1: none
    unsigned user = 65534;            // taken before bubblewrap starts, where the harness is root
    // The system's programs and libraries, in order.
    std::vector<Mount> system;
    // /dev with its usual devices, read-only, and a /dev/shm of `shm`
    // bytes; else /dev/null alone.
    bool devices = true;
    std::size_t shm = 0;
    std::size_t scratch = 0; // bytes /tmp, the scratch folder, may hold
    // A folder of the host seen through an overlay whose writes vanish
    // with the sandbox.
    struct Overlay {
        std::string host;
        std::string inside;
        bool operator==(const Overlay&) const = default;
    };
    std::optional<Overlay> overlay;
    std::vector<Mount> folders; // the host's folders given, after the system's
    // A file copied in from a descriptor: the program, where it is not
    // one of the system's.
    struct Data {
        int descriptor = -1;
        std::string inside;
        std::string mode = "0555";
        bool operator==(const Data&) const = default;
    };
    std::optional<Data> program;
    bool root_read_only = true;
    bool clears_environment = true;
    std::vector<std::pair<std::string, std::string>> environment; // all of it, where cleared
    std::string working_folder = "/tmp";
    std::string limiter = "prlimit";
    Limits limits;
    std::vector<std::string> command; // the launcher's, the program's path inside, its arguments

    bool operator==(const Policy&) const = default;
};

// bubblewrap's words for `policy`, then the limiter's, then the command.
std::vector<std::string> bwrap_words(const Policy& policy);

// The system's folders of programs and libraries as this host has them:
// /usr read-only, then /bin, /sbin, /lib and the like each as it stands
// (a link into /usr where it is merged, else a folder read-only), then
// the linker's cache.
std::vector<Mount> system_folders();

// The policy of a confined run: `confinement` and `bounds` as the harness
// holds a program to them, `system` as system_folders() gives it, the
// program at `program_host` on the host and `program_inside` inside (it is
// copied in where they differ), `command` its words inside, and its
// output's files bounded to `file_limit` bytes below the confinement's own
// bound where one is given. The seccomp filter and the program's file are
// on the descriptors given.
struct Descriptors {
    int seccomp = -1;
    int program = -1;
};
Policy policy(const Confinement& confinement, const Bounds& bounds, const std::vector<Mount>& system,
              const std::string& program_host, const std::string& program_inside,
              const std::vector<std::string>& command, std::optional<std::size_t> file_limit, Descriptors passed);

// The confinement of a compile, from that of the check's runs: its
// sources read-only at /src, its output writable at /out, a compiler
// installed outside /usr as its whole tree read-only (`compiler_tree`,
// none if empty), no device but /dev/null, and larger scratch and files.
Confinement compile_confinement(const Confinement& run, const std::string& sources, const std::string& output,
                                const std::string& compiler_tree);

// Wine's loader and server, and the prefix that its sandboxes see.
struct Wine {
    std::string loader;
    std::string server;
    std::string prefix;
};

// The confinement of a Windows test program under Wine, from that of the
// check's runs: the prefix through an overlay at /wine, the test program's
// folder at /run/judge and the hand-in's at /run/handin, both read-only,
// and Wine's environment.
Confinement wine_run_confinement(const Confinement& run, const Wine& wine, const std::string& judge_folder,
                                 const std::string& handin_folder);

// The confinement in which Wine makes its prefix, writable at /wine.
Confinement wine_prefix_confinement(const Confinement& run, const Wine& wine);

} // namespace harness::sandbox
