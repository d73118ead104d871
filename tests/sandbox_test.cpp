// The sandbox's policy, word by word: each kind of confined run the check
// makes, as the checker states it, read against bubblewrap's words written
// out by hand. A flag dropped, a folder bound writable that was read-only,
// a limit or a variable changed, each shows here as the word it moved.
#include <gtest/gtest.h>

#include "exercise/setting.hpp"
#include "harness/sandbox.hpp"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using harness::sandbox::Mount;
using harness::sandbox::Policy;

// A host whose /bin is a link into /usr and whose /lib is a folder of its
// own.
const std::vector<Mount> system_of_a_host{{Mount::Kind::read_only, "/usr", "/usr"},
                                          {Mount::Kind::link, "usr/bin", "/bin"},
                                          {Mount::Kind::read_only, "/lib", "/lib"},
                                          {Mount::Kind::read_only_if_there, "/etc/ld.so.cache", "/etc/ld.so.cache"}};

harness::Confinement check_run()
{
    return {.on = true, .bwrap = "/usr/bin/bwrap", .limiter = "/usr/bin/prlimit"};
}

const harness::sandbox::Wine wine{.loader = "/usr/lib/wine/wine64",
                                  .server = "/usr/lib/wine/wineserver",
                                  .prefix = "/var/cache/class-exercises/wine-prefix",
                                  .console_host = "/tmp/check/console-host/console_host.exe"};

struct Kind {
    const char* name;
    std::function<Policy()> policy;
    std::vector<std::string> words;
};

void PrintTo(const Kind& kind, std::ostream* os)
{
    *os << kind.name;
}

// The words before the mounts, alike for every kind.
#define FIRST_WORDS                                                                                                    \
    "/usr/bin/bwrap", "--unshare-all", "--unshare-user", "--disable-userns", "--new-session", "--die-with-parent",     \
        "--cap-drop", "ALL", "--seccomp", "4", "--ro-bind", "/usr", "/usr", "--symlink", "usr/bin", "/bin",            \
        "--ro-bind", "/lib", "/lib", "--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache", "--proc", "/proc"
#define FIXED_ENVIRONMENT                                                                                              \
    "--clearenv", "--setenv", "PATH", "/usr/bin:/bin", "--setenv", "HOME", "/tmp", "--setenv", "TMPDIR", "/tmp",       \
        "--setenv", "LANG", "C.UTF-8"
#define WINE_ENVIRONMENT(overrides)                                                                                    \
    "--setenv", "WINEPREFIX", "/wine", "--setenv", "WINEDEBUG", "-all", "--setenv", "WINEDLLOVERRIDES", overrides,     \
        "--setenv", "WINELOADER", "/usr/lib/wine/wine64", "--setenv", "WINESERVER", "/usr/lib/wine/wineserver"

const Kind kinds[] = {
    {"HandInsRun",
     [] {
         return harness::sandbox::policy(check_run(), harness::Bounds{}, system_of_a_host, "/tmp/check/student-1/product",
                                         "/run/program/product", {"/run/program/product"}, 4096,
                                         {.seccomp = 4, .program = 3});
     },
     {FIRST_WORDS,
      "--dev", "/dev", "--size", "67108864", "--tmpfs", "/dev/shm", "--remount-ro", "/dev",
      "--size", "67108864", "--tmpfs", "/tmp",
      "--perms", "0555", "--ro-bind-data", "3", "/run/program/product",
      "--remount-ro", "/", FIXED_ENVIRONMENT, "--chdir", "/tmp",
      "--", "/usr/bin/prlimit", "--core=0", "--cpu=2:3", "--as=1073741824", "--nproc=65", "--fsize=4096",
      "--", "/run/program/product"}},
    {"HandInsRunOfTheChecksOwnBuild",
     [] {
         harness::Confinement reachable = check_run();
         reachable.program_reachable = true;
         return harness::sandbox::policy(reachable, harness::Bounds{}, system_of_a_host, "/tmp/check/student-1/product",
                                         "/run/program/product", {"/run/program/product"}, 4096,
                                         {.seccomp = 4, .program = 3});
     },
     {FIRST_WORDS,
      "--dev", "/dev", "--size", "67108864", "--tmpfs", "/dev/shm", "--remount-ro", "/dev",
      "--size", "67108864", "--tmpfs", "/tmp",
      "--ro-bind", "/tmp/check/student-1/product", "/run/program/product",
      "--remount-ro", "/", FIXED_ENVIRONMENT, "--chdir", "/tmp",
      "--", "/usr/bin/prlimit", "--core=0", "--cpu=2:3", "--as=1073741824", "--nproc=65", "--fsize=4096",
      "--", "/run/program/product"}},
    {"HandInsRunsSandboxOfATestProcess",
     [] {
         return harness::sandbox::launcher_policy(check_run(), system_of_a_host, "/tmp/check/student-1/product",
                                                  "/run/program/product", {.seccomp = 4, .program = 3});
     },
     {"/usr/bin/bwrap", "--unshare-all", "--unshare-user", "--disable-userns", "--new-session", "--die-with-parent",
      "--as-pid-1", "--cap-drop", "ALL", "--seccomp", "4", "--ro-bind", "/usr", "/usr", "--symlink", "usr/bin", "/bin",
      "--ro-bind", "/lib", "/lib", "--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache", "--proc", "/proc",
      "--dev", "/dev", "--size", "67108864", "--tmpfs", "/dev/shm", "--remount-ro", "/dev",
      "--size", "67108864", "--tmpfs", "/tmp",
      "--perms", "0555", "--ro-bind-data", "3", "/run/program/product",
      "--remount-ro", "/", FIXED_ENVIRONMENT, "--chdir", "/tmp",
      "--", "/usr/bin/prlimit", "--core=0", "--fsize=16777216",
      "--", "/proc/self/fd/5"}},
    {"HandInsRunsSandboxOfTestProcessesInTurn",
     [] { return harness::sandbox::test_processes_policy(check_run(), system_of_a_host, 4); },
     {"/usr/bin/bwrap", "--unshare-all", "--unshare-user", "--disable-userns", "--new-session", "--die-with-parent",
      "--as-pid-1", "--cap-drop", "ALL", "--seccomp", "4", "--ro-bind", "/usr", "/usr", "--symlink", "usr/bin", "/bin",
      "--ro-bind", "/lib", "/lib", "--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache", "--proc", "/proc",
      "--dev", "/dev", "--size", "67108864", "--tmpfs", "/dev/shm", "--remount-ro", "/dev",
      "--size", "67108864", "--tmpfs", "/tmp",
      "--size", "67108864", "--tmpfs", "/run/program",
      "--remount-ro", "/", FIXED_ENVIRONMENT, "--chdir", "/tmp",
      "--", "/usr/bin/prlimit", "--core=0", "--fsize=16777216",
      "--", "/proc/self/fd/5"}},
    {"Compile",
     [] {
         return harness::sandbox::policy(
             harness::sandbox::compile_confinement(check_run(), "/tmp/check/src", "/tmp/check/out", ""),
             {.output = 1 << 20, .processor = std::chrono::seconds{60}, .memory = std::size_t{2} << 30, .processes = 32},
             system_of_a_host, "/usr/bin/gcc", "/usr/bin/gcc", {"/usr/bin/gcc", "/src/product.c", "-o", "/out/product"},
             std::nullopt, {.seccomp = 4, .program = 3});
     },
     {FIRST_WORDS,
      "--dev-bind", "/dev/null", "/dev/null",
      "--size", "268435456", "--tmpfs", "/tmp",
      "--ro-bind", "/tmp/check/src", "/src", "--bind", "/tmp/check/out", "/out",
      "--remount-ro", "/", FIXED_ENVIRONMENT, "--setenv", "LC_ALL", "C", "--chdir", "/tmp",
      "--", "/usr/bin/prlimit", "--core=0", "--cpu=60:61", "--as=2147483648", "--nproc=33", "--fsize=268435456",
      "--", "/usr/bin/gcc", "/src/product.c", "-o", "/out/product"}},
    {"CompileByACompilerOutsideUsr",
     [] {
         return harness::sandbox::policy(
             harness::sandbox::compile_confinement(check_run(), "/tmp/check/src", "/tmp/check/out", "/opt/gcc"),
             {.output = 1 << 20, .processor = std::chrono::seconds{60}, .memory = std::size_t{2} << 30, .processes = 32},
             system_of_a_host, "/opt/gcc/bin/gcc", "/run/program/gcc", {"/opt/gcc/bin/gcc", "/src/product.c"},
             std::nullopt, {.seccomp = 4, .program = 3});
     },
     {FIRST_WORDS,
      "--dev-bind", "/dev/null", "/dev/null",
      "--size", "268435456", "--tmpfs", "/tmp",
      "--ro-bind", "/tmp/check/src", "/src", "--bind", "/tmp/check/out", "/out", "--ro-bind", "/opt/gcc", "/opt/gcc",
      "--perms", "0555", "--ro-bind-data", "3", "/run/program/gcc",
      "--remount-ro", "/", FIXED_ENVIRONMENT, "--setenv", "LC_ALL", "C", "--chdir", "/tmp",
      "--", "/usr/bin/prlimit", "--core=0", "--cpu=60:61", "--as=2147483648", "--nproc=33", "--fsize=268435456",
      "--", "/opt/gcc/bin/gcc", "/src/product.c"}},
    {"WineRun",
     [] {
         return harness::sandbox::policy(
             harness::sandbox::wine_run_confinement(check_run(), wine, "/tmp/check/student-1"),
             harness::sandbox::wine_run_bounds(
                 {.output = 1 << 20, .processor = std::chrono::seconds{2}, .memory = 1 << 30, .processes = 64}),
             system_of_a_host, "/tmp/check/student-1/product.exe", "/tmp/check/student-1/product.exe",
             {"/usr/lib/wine/wine64", "/run/judge/console_host.exe", "2", "--pipes", "--error-on-3",
              "/run/handin/product.exe"},
             std::nullopt, {.seccomp = 4, .program = -1});
     },
     {FIRST_WORDS,
      "--dev", "/dev", "--size", "268435456", "--tmpfs", "/dev/shm", "--remount-ro", "/dev",
      "--size", "268435456", "--tmpfs", "/tmp",
      "--overlay-src", "/var/cache/class-exercises/wine-prefix", "--tmp-overlay", "/wine",
      "--ro-bind", "/tmp/check/console-host", "/run/judge", "--ro-bind", "/tmp/check/student-1", "/run/handin",
      "--remount-ro", "/", FIXED_ENVIRONMENT, WINE_ENVIRONMENT("mscoree,mshtml=;services.exe=d"),
      "--chdir", "/wine/drive_c",
      "--", "/usr/bin/prlimit", "--core=0", "--cpu=4:5", "--nproc=513", "--fsize=16777216",
      "--", "/usr/lib/wine/wine64", "/run/judge/console_host.exe", "2", "--pipes", "--error-on-3",
      "/run/handin/product.exe"}},
    {"WinePrefixMade",
     [] {
         return harness::sandbox::policy(
             harness::sandbox::wine_prefix_confinement(check_run(), wine),
             {.output = 1 << 20, .processor = std::chrono::seconds{0}, .memory = 0, .processes = 512},
             system_of_a_host, "/usr/bin/sh", "/usr/bin/sh", {"/usr/bin/sh", "-c", "wineboot"}, std::nullopt,
             {.seccomp = 4, .program = 3});
     },
     {FIRST_WORDS,
      "--dev", "/dev", "--size", "268435456", "--tmpfs", "/dev/shm", "--remount-ro", "/dev",
      "--size", "268435456", "--tmpfs", "/tmp",
      "--bind", "/var/cache/class-exercises/wine-prefix", "/wine",
      "--remount-ro", "/", FIXED_ENVIRONMENT, WINE_ENVIRONMENT("mscoree,mshtml="), "--chdir", "/tmp",
      "--", "/usr/bin/prlimit", "--core=0", "--nproc=513", "--fsize=1073741824",
      "--", "/usr/bin/sh", "-c", "wineboot"}},
};

class SandboxWords : public testing::TestWithParam<Kind> {};

// Word by word: the first that differs is named with its place, and the
// whole of both is shown.
TEST_P(SandboxWords, AreThoseOfItsPolicy)
{
    const Policy policy = GetParam().policy();
    const std::vector<std::string> words = harness::sandbox::bwrap_words(policy);
    const std::vector<std::string>& expected = GetParam().words;
    for (std::size_t at = 0; at < std::max(words.size(), expected.size()); ++at) {
        const std::string made = at < words.size() ? words[at] : "(none)";
        const std::string meant = at < expected.size() ? expected[at] : "(none)";
        if (made != meant) {
            ADD_FAILURE() << "word " << at << ": " << made << ", where the policy has " << meant << "\nmade:  "
                          << testing::PrintToString(words) << "\nmeant: " << testing::PrintToString(expected);
            break;
        }
    }
    EXPECT_EQ(policy.user, 65534U) << "the user that a run takes where the check is root";
}

INSTANTIATE_TEST_SUITE_P(Sandbox, SandboxWords, testing::ValuesIn(kinds),
                         [](const testing::TestParamInfo<Kind>& kind) { return std::string(kind.param.name); });

#ifndef _WIN32
// This host's system folders, as every sandbox is given them: /usr first
// and the linker's cache last, each read-only or a link.
TEST(SandboxSystemFolders, AreEachReadOnlyOrALink)
{
    const std::vector<Mount> folders = harness::sandbox::system_folders();
    ASSERT_GE(folders.size(), 2U);
    EXPECT_EQ(folders.front(), (Mount{Mount::Kind::read_only, "/usr", "/usr"}));
    EXPECT_EQ(folders.back(), (Mount{Mount::Kind::read_only_if_there, "/etc/ld.so.cache", "/etc/ld.so.cache"}));
    for (const Mount& folder : folders) {
        EXPECT_TRUE(folder.kind == Mount::Kind::read_only || folder.kind == Mount::Kind::read_only_if_there ||
                    folder.kind == Mount::Kind::link)
            << folder.inside;
    }
}

// Why a sandbox of runs cannot be shown here, if it cannot: a run under
// Wine has one of its own, and bubblewrap may not confine a run here.
std::string no_shared_sandbox_here(const harness::Context& context)
{
    if (harness::windows_programs(context)) {
        return "a run under Wine has a sandbox of its own";
    }
    const harness::Outcome probe = harness::run(context, HELPER_PROGRAM, {.args = {"args", "x"}, .confined = true});
    return probe == harness::clean_run(context, "[x]\n") ? "" : "bubblewrap cannot confine a run here: " + probe.err;
}

// A test process's runs of one program share its sandbox, each started
// afresh there by the launcher: a run finds nothing of the one before,
// neither the file that it left in the scratch folder nor the process
// that it left running in a session of its own. The first run, as the
// control, finds both; that the two runs shared the sandbox shows in
// their process namespace, the same.
TEST(SandboxOfATestProcess, ShowsARunNothingOfTheOneBefore)
{
    const harness::Context& context = exercise::setting().context;
    if (const std::string why = no_shared_sandbox_here(context); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string token =
        "left-behind-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const harness::Outcome leaving = harness::run(context, HELPER_PROGRAM, {.args = {"leave", token}, .confined = true});
    const harness::Outcome next = harness::run(context, HELPER_PROGRAM, {.args = {"left", token}, .confined = true});
    ASSERT_EQ(leaving.status, 0) << leaving.err;
    ASSERT_EQ(next.status, 0) << next.err;
    const std::string leaving_namespace = leaving.out.substr(0, leaving.out.find('\n') + 1);
    const std::string next_namespace = next.out.substr(0, next.out.find('\n') + 1);
    ASSERT_TRUE(leaving_namespace.starts_with("pid:[")) << leaving.out;
    EXPECT_EQ(next_namespace, leaving_namespace) << "the runs had a sandbox each";
    EXPECT_EQ(leaving.out.substr(leaving_namespace.size()), "file, process\n") << "the control: the run finds what it left";
    EXPECT_EQ(next.out.substr(next_namespace.size()), "no file, no process\n");
}

// The sandbox that the check hands its test processes one after another:
// a run of the next test process finds nothing of the last one's runs,
// neither of one that ended nor of one still running when that test
// process went (killed at its budget: its socket closed under the run).
// That they all had the one sandbox shows in their process namespace.
TEST(SandboxForTestProcesses, ShowsATestProcessNothingOfTheOneBefore)
{
    const harness::Context& context = exercise::setting().context;
    if (const std::string why = no_shared_sandbox_here(context); !why.empty()) {
        GTEST_SKIP() << why;
    }
    harness::sandbox::SandboxForTestProcesses sandbox(context.confinement);
    // What a test process handed `socket` has (the harness takes it).
    const auto handed = [&](int socket) {
        harness::Context held = context;
        held.confinement.on = true;
        held.confinement.sandbox_socket = socket;
        return held;
    };
    const std::string token =
        "left-behind-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const int first = sandbox.hand_over();
    ASSERT_GE(first, 0);
    const harness::Outcome leaving = harness::run(handed(first), HELPER_PROGRAM, {.args = {"leave", token}});
    // The second test process, a process of its own, goes at once, its
    // run still running, as one killed at its budget does.
    const int second = sandbox.hand_over();
    ASSERT_GE(second, 0);
    const pid_t going = fork();
    ASSERT_GE(going, 0);
    if (going == 0) {
        harness::Dialogue waiting(handed(second), HELPER_PROGRAM, harness::Dialogue::Over::pipes,
                                  {"leave", token + "-gone", "wait"});
        // In the same sandbox as the first, it left both.
        _exit(waiting.shown_once(leaving.out) == leaving.out ? 0 : 1);
    }
    close(second);
    int gone = 0;
    ASSERT_EQ(waitpid(going, &gone, 0), going);
    EXPECT_EQ(gone, 0) << "its run, in the first one's sandbox, left a file and a process";
    const int third = sandbox.hand_over();
    ASSERT_GE(third, 0);
    const harness::Outcome next = harness::run(handed(third), HELPER_PROGRAM, {.args = {"left", token}});
    const harness::Outcome after_the_gone =
        harness::run(handed(third), HELPER_PROGRAM, {.args = {"left", token + "-gone"}});
    ASSERT_EQ(leaving.status, 0) << leaving.err;
    ASSERT_EQ(next.status, 0) << next.err;
    const std::string leaving_namespace = leaving.out.substr(0, leaving.out.find('\n') + 1);
    ASSERT_TRUE(leaving_namespace.starts_with("pid:[")) << leaving.out;
    EXPECT_EQ(next.out, leaving_namespace + "no file, no process\n") << "the control: " << leaving.out;
    EXPECT_EQ(after_the_gone.out, leaving_namespace + "no file, no process\n");
    EXPECT_EQ(leaving.out, leaving_namespace + "file, process\n") << "the control: the run finds what it left";
}
#endif

} // namespace
