/*
 * Turns the settings of a confined run into the command line that starts it. A caller takes a
 * Confinement, adapted first for a compile or for Wine where needed, and policy() joins it with
 * the bounds, the system's mounts, the program's paths and the passed descriptors into one Policy
 * value. bwrap_words() then writes that value out as words, in an order that matters. The
 * launcher's two policies are built on policy() and change only a few fields of its result. No
 * state is shared between calls, and only system_folders() looks at the host.
 */
#include "harness/sandbox.hpp"
#include "harness/sandbox_launcher.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace harness::sandbox {
namespace {

std::string decimal(std::size_t number)
{
    return std::to_string(number);
}

const char* mount_option(Mount::Kind kind)
{
    switch (kind) {
    case Mount::Kind::read_only:
        return "--ro-bind";
    case Mount::Kind::read_only_if_there:
        return "--ro-bind-try";
    case Mount::Kind::writable:
        return "--bind";
    case Mount::Kind::device:
        return "--dev-bind";
    case Mount::Kind::link:
        return "--symlink";
    }
    // Reached only by a value outside the enumerators; it falls back to the read-only bind, so
    // such a mount never becomes writable.
    return "--ro-bind";
}

void add_mount(std::vector<std::string>& words, const Mount& mount)
{
    // Every option used here takes its source first and its place inside second. For a link, the
    // first word is the link's text, not a path that gets bound.
    words.insert(words.end(), {mount_option(mount.kind), mount.host, mount.inside});
}

// Wine's own variables, beside the fixed ones of every run. A run of a
// program starts none of Wine's services (services.exe, and the device
// manager, Plug and Play, RPC and the desktop that it starts): a console
// program needs none of them, and starting them is most of what a Wine
// server just started costs, some 0.3 s of processor time.
std::vector<std::pair<std::string, std::string>> wine_environment(const Wine& wine, bool for_a_run)
{
    // In Wine's override syntax a library with nothing after the equals sign is disabled, as is
    // one set to d. The prefix path must match where the two Wine confinements put it, /wine.
    return {{"WINEPREFIX", "/wine"},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", for_a_run ? "mscoree,mshtml=;services.exe=d" : "mscoree,mshtml="},
            {"WINELOADER", wine.loader},
            {"WINESERVER", wine.server}};
}

} // namespace

// bubblewrap carries out mount words in the order given, and a later mount covers an earlier one
// at the same place or above it. Moving a block here can therefore hide a folder or make a mount
// fail.
std::vector<std::string> bwrap_words(const Policy& policy)
{
    std::vector<std::string> words{policy.bwrap};
    if (policy.unshare_all) {
        words.push_back("--unshare-all");
    }
    if (policy.own_user_namespace) {
        words.push_back("--unshare-user");
    }
    // bubblewrap refuses this flag without --unshare-user, so the two fields have to be changed
    // together.
    if (policy.no_user_namespaces) {
        words.push_back("--disable-userns");
    }
    if (policy.own_session) {
        words.push_back("--new-session");
    }
    if (policy.dies_with_parent) {
        words.push_back("--die-with-parent");
    }
    if (policy.command_first) {
        words.push_back("--as-pid-1");
    }
    if (policy.drops_capabilities) {
        words.insert(words.end(), {"--cap-drop", "ALL"});
    }
    // Descriptor 0 would be valid, hence the test against zero and above. It also keeps -1 from
    // the cast, which would make a huge number of it.
    if (policy.seccomp_descriptor >= 0) {
        words.insert(words.end(), {"--seccomp", decimal(static_cast<std::size_t>(policy.seccomp_descriptor))});
    }
    for (const Mount& mount : policy.system) {
        add_mount(words, mount);
    }
    words.insert(words.end(), {"--proc", "/proc"});
    if (policy.devices) {
        // Each --size holds only for the --tmpfs right after it. /dev is made read-only once
        // /dev/shm is mounted in it, and as the remount does not reach mounts below, /dev/shm
        // stays writable.
        words.insert(words.end(), {"--dev", "/dev", "--size", decimal(policy.shm), "--tmpfs", "/dev/shm",
                                   "--remount-ro", "/dev"});
    } else {
        add_mount(words, {Mount::Kind::device, "/dev/null", "/dev/null"});
    }
    words.insert(words.end(), {"--size", decimal(policy.scratch), "--tmpfs", "/tmp"});
    if (policy.overlay) {
        words.insert(words.end(), {"--overlay-src", policy.overlay->host, "--tmp-overlay", policy.overlay->inside});
    }
    // These come after /tmp and the overlay, so that a folder placed beneath either is still seen.
    for (const Mount& folder : policy.folders) {
        add_mount(words, folder);
    }
    if (policy.program) {
        // --perms applies to the next operation alone, so it must stay directly before
        // --ro-bind-data.
        words.insert(words.end(), {"--perms", policy.program->mode, "--ro-bind-data",
                                   decimal(static_cast<std::size_t>(policy.program->descriptor)),
                                   policy.program->inside});
    }
    if (policy.program_folder > 0) {
        words.insert(words.end(), {"--size", decimal(policy.program_folder), "--tmpfs", "/run/program"});
    }
    // Last of the mounts, since mount points can no longer be made in the root afterwards. Mounts
    // below it, such as /tmp, keep their own mode.
    if (policy.root_read_only) {
        words.insert(words.end(), {"--remount-ro", "/"});
    }
    if (policy.clears_environment) {
        words.push_back("--clearenv");
    }
    // Set after --clearenv, which would otherwise wipe these too.
    for (const auto& [name, value] : policy.environment) {
        words.insert(words.end(), {"--setenv", name, value});
    }
    // The first -- ends bubblewrap's options and makes the limiter its command; the second,
    // further down, ends the limiter's, so that a command's word starting with a dash is not read
    // as one.
    words.insert(words.end(), {"--chdir", policy.working_folder, "--", policy.limiter, "--core=0"});
    const Limits& limits = policy.limits;
    if (limits.processor_seconds > 0) {
        // With 5 seconds this gives --cpu=5:6: SIGXCPU at the soft bound, SIGKILL at the hard one.
        words.push_back("--cpu=" + decimal(limits.processor_seconds) + ":" + decimal(limits.processor_seconds + 1));
    }
    if (limits.memory > 0) {
        words.push_back("--as=" + decimal(limits.memory));
    }
    if (limits.processes > 0) {
        words.push_back("--nproc=" + decimal(limits.processes));
    }
    words.push_back("--fsize=" + decimal(limits.file));
    words.push_back("--");
    words.insert(words.end(), policy.command.begin(), policy.command.end());
    return words;
}

std::vector<Mount> system_folders()
{
    std::vector<Mount> folders{{Mount::Kind::read_only, "/usr", "/usr"}};
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        std::error_code error;
        // Does not follow links: a /bin that links to usr/bin would otherwise count as a folder. A
        // path that the host lacks is neither, and is skipped without throwing.
        const std::filesystem::file_status status = std::filesystem::symlink_status(top, error);
        if (std::filesystem::is_symlink(status)) {
            folders.push_back({Mount::Kind::link, std::filesystem::read_symlink(top, error).string(), top});
        } else if (std::filesystem::is_directory(status)) {
            folders.push_back({Mount::Kind::read_only, top, top});
        }
    }
    folders.push_back({Mount::Kind::read_only_if_there, "/etc/ld.so.cache", "/etc/ld.so.cache"});
    return folders;
}

Policy policy(const Confinement& confinement, const Bounds& bounds, const std::vector<Mount>& system,
              const std::string& program_host, const std::string& program_inside,
              const std::vector<std::string>& command, std::optional<std::size_t> file_limit, Descriptors passed)
{
    Policy policy;
    policy.bwrap = confinement.bwrap;
    policy.seccomp_descriptor = passed.seccomp;
    policy.user = confinement.user;
    policy.system = system;
    policy.devices = confinement.devices;
    policy.shm = confinement.devices ? confinement.scratch : 0;
    policy.scratch = confinement.scratch;
    if (!confinement.overlay.empty()) {
        policy.overlay = Policy::Overlay{confinement.overlay, confinement.overlay_inside};
    }
    for (const Confinement::Folder& folder : confinement.folders) {
        policy.folders.push_back(
            {folder.writable ? Mount::Kind::writable : Mount::Kind::read_only, folder.host, folder.inside});
    }
    // Equal paths mean that the program is already visible, or that there is none, so nothing is
    // added. Otherwise it is bound where its path can be reached, else copied from passed.program,
    // which must then be an open descriptor.
    if (program_inside != program_host && confinement.program_reachable) {
        policy.folders.push_back({Mount::Kind::read_only, program_host, program_inside});
    } else if (program_inside != program_host) {
        policy.program = Policy::Data{.descriptor = passed.program, .inside = program_inside};
    }
    policy.environment = {{"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp"}, {"TMPDIR", "/tmp"}, {"LANG", "C.UTF-8"}};
    // Added after the fixed variables, so a name given in both ends with the confinement's value,
    // as the later --setenv wins.
    policy.environment.insert(policy.environment.end(), confinement.environment.begin(),
                              confinement.environment.end());
    if (!confinement.working_folder.empty()) {
        policy.working_folder = confinement.working_folder;
    }
    policy.limiter = confinement.limiter;
    // A negative time becomes 0, no bound, instead of wrapping to a huge number in the cast.
    policy.limits.processor_seconds = static_cast<std::size_t>(std::max<long long>(0, bounds.processor.count()));
    policy.limits.memory = bounds.memory;
    // The sandbox's own first process counts among them.
    policy.limits.processes = bounds.processes > 0 ? bounds.processes + 1 : 0;
    // A given limit can only lower the bound: with 100 in the confinement, 10 gives 10 and 500
    // gives 100.
    policy.limits.file = std::min(file_limit.value_or(confinement.file), confinement.file);
    policy.command = command;
    return policy;
}

Policy launcher_policy(const Confinement& confinement, const std::vector<Mount>& system,
                       const std::string& program_host, const std::string& program_inside, Descriptors passed)
{
    // Zeros make bwrap_words() leave out the limiter's processor, memory and process options.
    const Bounds none{.output = 0, .processor = std::chrono::seconds{0}, .memory = 0, .processes = 0};
    Policy sandbox = policy(confinement, none, system, program_host, program_inside,
                            {"/proc/self/fd/" + decimal(static_cast<std::size_t>(launcher::file_descriptor))},
                            std::nullopt, passed);
    sandbox.command_first = true;
    return sandbox;
}

Policy test_processes_policy(const Confinement& confinement, const std::vector<Mount>& system, int seccomp)
{
    // Two empty paths are equal, so policy() neither binds nor copies a program.
    Policy sandbox = launcher_policy(confinement, system, "", "", {.seccomp = seccomp, .program = -1});
    sandbox.program_folder = confinement.scratch;
    return sandbox;
}

Confinement compile_confinement(const Confinement& run, const std::string& sources, const std::string& output,
                                const std::string& compiler_tree)
{
    Confinement compiling = run;
    compiling.scratch = std::size_t{256} << 20;
    compiling.file = std::size_t{256} << 20;
    compiling.devices = false;
    compiling.own_sandbox = true;
    compiling.environment = {{"LC_ALL", "C"}};
    // Replaces the run's folders rather than adding to them; fields not assigned here carry over
    // from the run.
    compiling.folders = {{sources, "/src", false}, {output, "/out", true}};
    if (!compiler_tree.empty()) {
        // Shown at the same path as on the host, so that absolute paths within the tree still
        // hold.
        compiling.folders.push_back({compiler_tree, compiler_tree, false});
    }
    return compiling;
}

Confinement wine_run_confinement(const Confinement& run, const Wine& wine, const std::string& handin_folder)
{
    Confinement sandbox = run;
    sandbox.scratch = std::size_t{256} << 20;
    sandbox.overlay = wine.prefix;
    sandbox.overlay_inside = "/wine";
    sandbox.folders = {{std::filesystem::path(wine.console_host).parent_path().string(), "/run/judge", false},
                       {handin_folder, "/run/handin", false}};
    sandbox.environment = wine_environment(wine, true);
    sandbox.working_folder = "/wine/drive_c";
    return sandbox;
}

Bounds wine_run_bounds(const Bounds& program)
{
    Bounds held = program;
    // 10 seconds become 12, and so --cpu=12:13. Zero is kept apart, as adding 2 would turn no
    // bound into a bound of two seconds.
    held.processor = program.processor.count() > 0 ? program.processor + std::chrono::seconds{2} : program.processor;
    held.memory = 0;
    // policy() adds the sandbox's first process, so the limiter gets --nproc=513.
    held.processes = 512;
    return held;
}

Confinement wine_prefix_confinement(const Confinement& run, const Wine& wine)
{
    Confinement making = run;
    making.scratch = std::size_t{256} << 20;
    making.file = std::size_t{1} << 30;
    // Bound writable rather than through an overlay, so what Wine writes stays in the host's
    // folder, which wine_run_confinement() later uses as its overlay's source.
    making.folders = {{wine.prefix, "/wine", true}};
    making.own_sandbox = true;
    making.environment = wine_environment(wine, false);
    return making;
}

} // namespace harness::sandbox
