// The launcher: the command of a sandbox of runs (Linux), which starts
// each run there as a fresh process, so that bubblewrap starts once for
// many runs rather than once for each: a test process's own sandbox, or
// one that the check hands to its test processes one after another. It
// holds the socket it was started with, to the harness that made the
// sandbox, and the one of the test process it is handed to, if any
// (sandbox_launcher.hpp), and nothing else of theirs. The runs are the same user as it is: nothing a
// run may do to it changes what the harness decides of another run, whose
// output the harness reads from the streams itself. It is the sandbox's
// first process (its pid 1), which no process of the sandbox can signal,
// and which every orphan comes to, to be reaped. Should it end all the
// same, the harness sees its socket close: that run is taken as killed,
// and the next one gets a new sandbox.
// Before each run, every process left from the one before is ended and
// the scratch folders emptied. Only the C library is used: it starts at
// once, and its code is all here to read.
#include "harness/sandbox_launcher.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using harness::launcher::Kind;
using harness::launcher::Message;
namespace step = harness::launcher;

// The socket it was started with: to its owner, the harness that made the
// sandbox. Its client is the harness whose runs it starts: the owner's own,
// or a test process's that the owner handed it over to (Kind::client),
// none between two of those.
constexpr int owner_socket = harness::launcher::socket_descriptor;
int client_socket = owner_socket;

// Whether the owner hands it over to test processes, which may end at any
// moment: a client that goes is then not the end of the sandbox.
bool handed_over()
{
    return client_socket != owner_socket;
}
// SIGCHLD, blocked, read from a descriptor (see main).
int children_ended = -1;

void send_message(const Message& message)
{
    while (send(client_socket, &message, sizeof message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// The harness has gone, or said what a launcher cannot take: nothing is
// left to do. The sandbox ends with this, its first process, and every
// run's process with it.
[[noreturn]] void leave()
{
    kill(-1, SIGKILL);
    _exit(0);
}

// One message of the harness, with the descriptors passed beside it.
struct Received {
    Message message{};
    char words[harness::launcher::largest_packet]{};
    std::size_t words_size = 0;
    int streams[3] = {-1, -1, -1};
    int program = -1; // a start's program, where passed
    int client = -1;  // a client's socket, handed by the owner
};

constexpr int most_passed = 4;

// From `from`, the client's socket or the owner's.
bool receive(Received& into, int from = client_socket)
{
    static char packet[harness::launcher::largest_packet];
    alignas(cmsghdr) char control[CMSG_SPACE(most_passed * sizeof(int))];
    iovec part{packet, sizeof packet};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got = 0;
    do {
        got = recvmsg(from, &header, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < static_cast<ssize_t>(sizeof(Message)) || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
        return false;
    }
    std::memcpy(&into.message, packet, sizeof(Message));
    into.words_size = static_cast<std::size_t>(got) - sizeof(Message);
    std::memcpy(into.words, packet + sizeof(Message), into.words_size);
    int passed[most_passed] = {-1, -1, -1, -1};
    int count = 0;
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr; item = CMSG_NXTHDR(&header, item)) {
        if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_RIGHTS) {
            const std::size_t fds = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < fds; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(item) + i * sizeof(int), sizeof fd);
                if (count < most_passed) {
                    passed[count++] = fd;
                } else {
                    close(fd);
                }
            }
        }
    }
    int next = 0;
    if (into.message.kind == Kind::client) {
        into.client = count > 0 ? passed[next++] : -1;
    }
    for (int stream = 0; stream < 3; ++stream) {
        into.streams[stream] =
            (into.message.streams & harness::launcher::stream_passed(stream)) != 0 && next < count ? passed[next++] : -1;
    }
    if (into.message.kind == Kind::start && into.message.program_passed != 0) {
        into.program = next < count ? passed[next++] : -1;
    }
    for (; next < count; ++next) {
        close(passed[next]);
    }
    return true;
}

void close_streams(Received& request)
{
    for (int& fd : request.streams) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    for (int* fd : {&request.program, &request.client}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

// Ends every process of the sandbox but this, its first, and waits until
// each is gone: this is the reaper of every one, so that once no child is
// left, none is.
void end_every_run_process()
{
    for (;;) {
        kill(-1, SIGKILL);
        if (waitpid(-1, nullptr, 0) < 0 && errno == ECHILD) {
            return;
        }
    }
}

// Removes all that the folder `at` (open) holds, at any depth; false if
// anything stays. A folder that a run made unreadable is the same user's,
// and is made readable again first.
bool empty_folder(int at, int depth)
{
    DIR* listing = fdopendir(at);
    if (listing == nullptr) {
        close(at);
        return false;
    }
    bool emptied = depth < 256;
    for (const dirent* entry = readdir(listing); emptied && entry != nullptr; entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        if (unlinkat(dirfd(listing), name, 0) == 0) {
            continue;
        }
        if (errno != EISDIR && errno != EPERM) {
            emptied = false;
            break;
        }
        fchmodat(dirfd(listing), name, 0700, 0);
        const int inner = openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        emptied = inner >= 0 && empty_folder(inner, depth + 1) && unlinkat(dirfd(listing), name, AT_REMOVEDIR) == 0;
        if (emptied) {
            rewinddir(listing); // entries may shift as others go
        }
    }
    closedir(listing);
    return emptied;
}

// A scratch folder, as the sandbox made it: its mode, which a run (its
// owner) may change, is put back too.
struct Scratch {
    const char* path;
    mode_t mode = 0;
    bool there = false;
};
// The folder of the program that each run is passed (see place_program),
// where the sandbox has one: emptied after each run as the others are.
constexpr const char* program_folder = "/run/program";
Scratch scratches[] = {{"/tmp"}, {"/dev/shm"}, {program_folder}};

void note_scratches()
{
    for (Scratch& scratch : scratches) {
        struct stat made {};
        scratch.there = lstat(scratch.path, &made) == 0 && S_ISDIR(made.st_mode);
        scratch.mode = made.st_mode & 07777;
        // The program's folder is a scratch only where it is this user's
        // own (a sandbox handed to test processes), not the read-only
        // folder that a sandbox of one program has it in.
        if (std::strcmp(scratch.path, program_folder) == 0) {
            scratch.there = scratch.there && made.st_uid == getuid() && access(program_folder, W_OK) == 0;
        }
    }
}

// A run's program, passed as `file`, written at `name` in the program
// folder, readable and executable, where the sandbox of one program has
// it: the program sees itself where it would there, and may start itself
// again by that name. False if it cannot be.
bool place_program(int file, const char* name)
{
    const std::size_t folder = std::strlen(program_folder);
    if (file < 0 || std::strncmp(name, program_folder, folder) != 0 || name[folder] != '/' ||
        std::strchr(name + folder + 1, '/') != nullptr || name[folder + 1] == '\0') {
        return false;
    }
    const int placed = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0500);
    if (placed < 0) {
        return false;
    }
    bool copied = lseek(file, 0, SEEK_SET) == 0;
    char buffer[65536];
    for (ssize_t got = 1; copied && got != 0;) {
        got = read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        copied = got >= 0;
        for (ssize_t put = 0; copied && put < got;) {
            const ssize_t wrote = write(placed, buffer + put, static_cast<std::size_t>(got - put));
            copied = wrote > 0 || (wrote < 0 && errno == EINTR);
            put += wrote > 0 ? wrote : 0;
        }
    }
    copied = fchmod(placed, 0555) == 0 && copied;
    return close(placed) == 0 && copied;
}

bool empty_scratches()
{
    for (const Scratch& scratch : scratches) {
        if (!scratch.there) {
            continue; // /dev/shm, where the sandbox has no devices
        }
        const int at = open(scratch.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (at < 0 || fchmod(at, scratch.mode | S_IRWXU) != 0 || !empty_folder(at, 0) ||
            chmod(scratch.path, scratch.mode) != 0) {
            return false;
        }
    }
    return true;
}

// The System V objects that a run made: the sandbox's IPC namespace is
// shared by its runs, so each goes with the run that made it. (POSIX
// message queues, which cannot be listed without mounting, a run is not
// allowed to make: see start_run.)
void remove_ipc_objects()
{
    const struct {
        const char* list;
        int (*remove)(int);
    } kinds[] = {
        {"/proc/sysvipc/shm", [](int id) { return shmctl(id, IPC_RMID, nullptr); }},
        {"/proc/sysvipc/sem", [](int id) { return semctl(id, 0, IPC_RMID); }},
        {"/proc/sysvipc/msg", [](int id) { return msgctl(id, IPC_RMID, nullptr); }},
    };
    for (const auto& kind : kinds) {
        std::FILE* list = std::fopen(kind.list, "re");
        if (list == nullptr) {
            continue;
        }
        char line[512];
        bool heading = true;
        while (std::fgets(line, sizeof line, list) != nullptr) {
            long key = 0;
            int id = -1;
            if (!heading && std::sscanf(line, "%ld %d", &key, &id) == 2) {
                kind.remove(id);
            }
            heading = false;
        }
        std::fclose(list);
    }
}

bool set_limit(int resource, std::uint64_t soft, std::uint64_t hard)
{
    const rlimit limit{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
    return setrlimit(resource, &limit) == 0;
}

// The run's process could not start the program: it says where and why
// on `report`, which a successful exec would have closed.
[[noreturn]] void give_up(int report, std::int32_t at)
{
    const std::int32_t said[2] = {at, errno};
    (void)!write(report, said, sizeof said);
    _exit(127);
}

// In the run's process, once the harness said go: its session or group,
// its signals, its limits and streams, then the program.
[[noreturn]] void start_run(Received& request, char** argv, int report)
{
    const Message& asked = request.message;
    if ((asked.own_session != 0 ? setsid() : setpgid(0, 0)) < 0) {
        give_up(report, step::session);
    }
    // Past its file's bound a write fails, rather than ending it.
    sigset_t none;
    sigemptyset(&none);
    if (std::signal(SIGPIPE, SIG_DFL) == SIG_ERR || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
        sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
        give_up(report, step::signals);
    }
    // What the limiter sets for a sandbox of its own: the processor's
    // soft bound and the hard one a second later, the address space, the
    // processes at once (the sandbox's first and this launcher counted),
    // the largest file, no core file; and no POSIX message queue, which
    // would outlast the run unseen.
    if (!set_limit(RLIMIT_CORE, 0, 0) || !set_limit(RLIMIT_MSGQUEUE, 0, 0) ||
        !set_limit(RLIMIT_FSIZE, asked.file, asked.file) ||
        (asked.processor_seconds > 0 && !set_limit(RLIMIT_CPU, asked.processor_seconds, asked.processor_seconds + 1)) ||
        (asked.memory > 0 && !set_limit(RLIMIT_AS, asked.memory, asked.memory)) ||
        (asked.processes > 0 && !set_limit(RLIMIT_NPROC, asked.processes, asked.processes))) {
        give_up(report, step::limits);
    }
    // Each moved above the numbers it is put at first, so that one that is
    // itself 0, 1 or 2 is not overwritten before it is put in place.
    int moved[3] = {-1, -1, -1};
    for (int fd = 0; fd < 3; ++fd) {
        if (request.streams[fd] >= 0 && (moved[fd] = fcntl(request.streams[fd], F_DUPFD_CLOEXEC, 10)) < 0) {
            give_up(report, step::streams);
        }
    }
    for (int fd = 0; fd < 3; ++fd) {
        if (moved[fd] < 0 ? close(fd) != 0 && errno != EBADF : dup2(moved[fd], fd) < 0) {
            give_up(report, step::streams);
        }
    }
    // Nothing else reaches the program: every other descriptor, its
    // socket and the program's own file among them, is already closed on
    // exec.
    if (syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) != 0) {
        give_up(report, step::streams);
    }
    execvp(argv[0], argv);
    give_up(report, step::exec);
}

// The run's process, just forked: it says its number to the harness by
// its credentials, which the kernel gives the harness in its own
// namespace's numbers, and waits for the harness's go (given once it is
// in its cgroup).
[[noreturn]] void run_process(Received& request, char** argv, int go, int report)
{
    char buffer[CMSG_SPACE(sizeof(ucred))] = {};
    ucred own{getpid(), getuid(), getgid()};
    Message here{};
    here.kind = Kind::child;
    iovec part{&here, sizeof here};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = buffer;
    header.msg_controllen = sizeof buffer;
    cmsghdr* credentials = CMSG_FIRSTHDR(&header);
    credentials->cmsg_level = SOL_SOCKET;
    credentials->cmsg_type = SCM_CREDENTIALS;
    credentials->cmsg_len = CMSG_LEN(sizeof own);
    std::memcpy(CMSG_DATA(credentials), &own, sizeof own);
    if (sendmsg(client_socket, &header, MSG_NOSIGNAL) < 0) {
        _exit(127);
    }
    char said = 0;
    ssize_t got = 0;
    do {
        got = read(go, &said, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) {
        _exit(127);
    }
    close(go);
    start_run(request, argv, report);
}

// One run, from the harness's start to its end: every process it made
// gone before the harness hears that it ended.
void hold_run(Received& request)
{
    // The words, each ended by a zero byte.
    static char* argv[harness::launcher::largest_packet / 2 + 1];
    std::size_t count = 0;
    for (std::size_t at = 0; at < request.words_size;) {
        char* word = request.words + at;
        const std::size_t length = strnlen(word, request.words_size - at);
        if (at + length >= request.words_size) {
            leave(); // not ended: not the harness's
        }
        argv[count++] = word;
        at += length + 1;
    }
    argv[count] = nullptr;
    // Where the program passed goes, before the run's own words.
    const char* placed = nullptr;
    char** command = argv;
    if (request.message.program_passed != 0 && count > 0) {
        placed = argv[0];
        command = argv + 1;
        --count;
    }
    if (count == 0) {
        leave();
    }

    end_every_run_process();
    remove_ipc_objects();
    if (!empty_scratches()) {
        // What a run left cannot be taken away: this sandbox is done with.
        leave();
    }
    if (placed != nullptr && !place_program(request.program, placed)) {
        Message told{};
        told.kind = Kind::cannot_start;
        told.step = step::exec;
        told.error = errno != 0 ? errno : ENOENT;
        send_message(told);
        return;
    }

    int go[2];
    int report[2];
    if (pipe2(go, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) {
        leave();
    }
    const pid_t run = fork();
    if (run < 0) {
        leave();
    }
    if (run == 0) {
        close(go[1]);
        close(report[0]);
        run_process(request, command, go[0], report[1]);
    }
    close(go[0]);
    close(report[1]);
    close_streams(request);

    // The harness's go, once the run's process is in its cgroup; or its kill.
    // A client that goes meanwhile (a test process ended) takes its run with it.
    Received answer;
    bool going = false;
    bool client_gone = false;
    if (receive(answer)) {
        close_streams(answer);
        going = answer.message.kind == Kind::go;
    } else if (handed_over()) {
        client_gone = true;
    } else {
        leave();
    }
    if (going) {
        const char yes = 1;
        (void)!write(go[1], &yes, 1);
    }
    close(go[1]); // without a go, the run's process ends at once
    if (going) {
        std::int32_t said[2] = {0, 0};
        ssize_t got = 0;
        do {
            got = read(report[0], said, sizeof said);
        } while (got < 0 && errno == EINTR);
        Message told{};
        told.kind = got == static_cast<ssize_t>(sizeof said) ? Kind::cannot_start : Kind::started;
        told.step = said[0];
        told.error = said[1];
        send_message(told);
    }
    close(report[0]);

    // Until the run's process ends, or the harness asks for its end, or
    // goes. Every other process that ends meanwhile is reaped as it ends,
    // as a sandbox's first process does, so that none counts among the
    // run's processes once it has gone.
    int raw = 0;
    for (bool over = false; !over;) {
        pollfd watched[2] = {{client_gone ? -1 : client_socket, POLLIN, 0}, {children_ended, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0 && errno != EINTR) {
            leave();
        }
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            Received asked;
            if (receive(asked)) {
                close_streams(asked);
                if (asked.message.kind == Kind::kill) {
                    kill(-1, SIGKILL);
                }
            } else if (handed_over()) {
                client_gone = true;
                kill(-1, SIGKILL);
            } else {
                leave();
            }
        }
        if ((watched[1].revents & POLLIN) != 0) {
            signalfd_siginfo told{};
            while (read(children_ended, &told, sizeof told) == static_cast<ssize_t>(sizeof told)) {
            }
        }
        for (;;) {
            int status = 0;
            const pid_t gone = waitpid(-1, &status, WNOHANG);
            if (gone == run) {
                raw = status;
                over = true;
            } else if (gone <= 0) {
                break;
            }
        }
    }
    // What it started goes with it, as it would with a sandbox of its own;
    // then what it left in the scratch folders and the IPC namespace,
    // once the harness has its end (should that fail, this sandbox is
    // done with, and the next run gets another).
    end_every_run_process();
    if (client_gone) {
        close(client_socket);
        client_socket = -1;
    } else {
        Message ended{};
        ended.kind = Kind::ended;
        ended.status = raw;
        send_message(ended);
    }
    remove_ipc_objects();
    if (!empty_scratches()) {
        leave();
    }
}

// Takes the client that the owner hands it: its socket, on which it says
// that it is ready. The one before, if any, is done with.
void take_client(Received& handed)
{
    if (handed.message.kind != Kind::client || handed.client < 0) {
        leave(); // not the owner's
    }
    if (handed_over() && client_socket >= 0) {
        close(client_socket);
    }
    client_socket = handed.client;
    handed.client = -1;
    if (fcntl(client_socket, F_SETFD, FD_CLOEXEC) != 0) {
        leave();
    }
    Message ready{};
    ready.kind = Kind::ready;
    send_message(ready);
}

} // namespace

int main()
{
    // Its memory and socket out of the runs' reach, through /proc or a
    // trace (which the filter refuses too); the socket is never passed on.
    // Where it is not the sandbox's first process, every process left by
    // a run still comes to it to be reaped.
    if (prctl(PR_SET_DUMPABLE, 0) != 0 || (getpid() != 1 && prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) ||
        fcntl(owner_socket, F_SETFD, FD_CLOEXEC) != 0) {
        std::perror("sandbox-launcher");
        return 1;
    }
    close(harness::launcher::file_descriptor); // its own file, which it was started from
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    if (sigprocmask(SIG_BLOCK, &child_ended, nullptr) != 0 ||
        (children_ended = signalfd(-1, &child_ended, SFD_NONBLOCK | SFD_CLOEXEC)) < 0) {
        std::perror("sandbox-launcher");
        return 1;
    }
    note_scratches();
    Message ready{};
    ready.kind = Kind::ready;
    send_message(ready);
    for (;;) {
        // The owner's word (a new client), or the client's (a start); a
        // client that goes leaves it to wait for the next.
        pollfd watched[2] = {{owner_socket, POLLIN, 0}, {handed_over() ? client_socket : -1, POLLIN, 0}};
        if (handed_over() && poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            leave();
        }
        Received request;
        if (!handed_over() || (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            if (!receive(request, owner_socket)) {
                leave();
            }
            if (request.message.kind == Kind::client) {
                take_client(request);
                continue;
            }
            if (handed_over()) {
                leave(); // the owner starts no run once it hands the launcher over
            }
        } else if (!receive(request)) {
            close(client_socket);
            client_socket = -1;
            continue;
        }
        if (request.message.kind == Kind::start) {
            hold_run(request);
        }
        close_streams(request);
    }
}
