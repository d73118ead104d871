// A confined run's sandbox on Linux, stated as a value: what it shows of
// the host and where, read-only or not, its namespaces and flags, its
// user, its environment, its limits and the descriptors it is passed. One
// pure function turns it into bubblewrap's words, so that the policy
// stands in one place and its tests read every word it makes. Each kind of
// confined run the check makes (a hand-in's run, the sandbox of a test
// process's runs, a compile, a run under Wine and the making of Wine's
// prefix) has its settings made here too.
#pragma once

#include "harness/program_run.hpp"

#include <cstddef>
#include <memory>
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
    bool command_first = false;       // the command is the sandbox's first process, whom none of its own can signal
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
    // A file copied in from a descriptor, read-only: the program, where it
    // is not one of the system's, nor where the sandbox's user may reach
    // it by its path (Confinement::program_reachable, which binds it
    // among the folders instead). Copied, not bound from the descriptor:
    // bubblewrap binds a descriptor's file by its path, which the
    // sandbox's user may not be allowed to reach (a folder of the
    // teacher's own, 0700).
    struct Data {
        int descriptor = -1;
        std::string inside;
        std::string mode = "0555";
        bool operator==(const Data&) const = default;
    };
    std::optional<Data> program;
    // Bytes of a folder /run/program of its own, which its user may write
    // (a sandbox that test processes take in turns: its launcher writes
    // each run's program there); 0: none.
    std::size_t program_folder = 0;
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

// The policy of the sandbox that holds a test process's runs of one
// program, each started by the launcher (sandbox_launcher.hpp) as a fresh
// process: that of a run of the program, with the same mounts (the
// launcher is started from its descriptor, launcher::file_descriptor,
// never shown in the sandbox), but its command is the launcher, and the
// limiter sets no bound but that of its files, above every run's: the
// launcher sets each run's own as it starts it, which it could not raise
// past a bound of its own. The launcher is the sandbox's first process,
// as bubblewrap's own would be: no process of the sandbox can signal it,
// and it reaps every one.
Policy launcher_policy(const Confinement& confinement, const std::vector<Mount>& system,
                       const std::string& program_host, const std::string& program_inside, Descriptors passed);

// The policy of the sandbox that the check hands its test processes one
// after another (SandboxForTestProcesses): that of a test process's own,
// but with no program of its own, and a folder /run/program that its
// user may write and that may hold as much as the scratch folder, where
// its launcher writes each run's program.
Policy test_processes_policy(const Confinement& confinement, const std::vector<Mount>& system, int seccomp);

// The confinement of a compile, from that of the check's runs: its
// sources read-only at /src, its output writable at /out, a compiler
// installed outside /usr as its whole tree read-only (`compiler_tree`,
// none if empty), no device but /dev/null, and larger scratch and files.
Confinement compile_confinement(const Confinement& run, const std::string& sources, const std::string& output,
                                const std::string& compiler_tree);

using harness::Wine;

// The confinement of a run of a Windows program under Wine, from that of
// the check's runs: the prefix through an overlay at /wine, the console
// host's folder at /run/judge (drive J:) and the hand-in's built programs
// at /run/handin (H:), both read-only, Wine's environment, and C:\ of the
// overlay as its working folder.
Confinement wine_run_confinement(const Confinement& run, const Wine& wine, const std::string& handin_folder);

// What each process of a run under Wine is held to, from the bounds of the
// program: the console host holds the program to its processor time (all
// its threads), each process a little above that; the run's cgroup holds
// the memory of all, Wine and its server included, which reserve far more
// address space than they use, so none of each; and Wine's own processes
// and threads count among the tasks.
Bounds wine_run_bounds(const Bounds& program);

// The confinement in which Wine makes its prefix, writable at /wine.
Confinement wine_prefix_confinement(const Confinement& run, const Wine& wine);

#ifndef _WIN32
// What a confined run of `program` in `context` starts, as the harness
// starts it: bubblewrap's words, the program copied in from descriptor 3
// (passed_descriptor) and the seccomp filter read from descriptor 4; and
// that filter, the bytes of its BPF program. For a benchmark that runs
// the same sandbox without the harness.
std::vector<std::string> confined_words(const Context& context, const std::string& program,
                                        const std::vector<std::string>& args);
std::string filter_program();

// A sandbox for the native runs of `confinement` that the check starts
// once for each of its threads and hands to the test processes that
// thread starts, one after another, so that bubblewrap starts once for
// many test processes rather than once for each. It holds no program:
// each run's is passed to its launcher. Its launcher is the one of a test
// process's own sandbox, and as there, ends every process of a run and
// empties the scratch folders once the run is over, or once the test
// process that holds it goes: the next test process's runs see nothing of
// the last one's. It ends with the thread that started it.
class SandboxForTestProcesses {
public:
    // Started now; throws saying why if it cannot be.
    explicit SandboxForTestProcesses(const Confinement& confinement);
    SandboxForTestProcesses(const SandboxForTestProcesses&) = delete;
    SandboxForTestProcesses& operator=(const SandboxForTestProcesses&) = delete;
    ~SandboxForTestProcesses();

    // A socket to its launcher for the next test process to take as its
    // Confinement::sandbox_socket, which the caller closes once that
    // process has ended: the one before is done with. -1 if the launcher
    // has gone (a new one is needed).
    int hand_over();

private:
    struct Held;
    std::unique_ptr<Held> held_;
};
#endif

} // namespace harness::sandbox
