// The kernel's control groups (Linux), which hold what a run takes in
// total: all its processes' memory together, and how many there are. The
// bounds of each process (prlimit's) hold each alone; a group holds the
// whole run, everything it starts being in it from before its sandbox
// starts. A check makes one group of its own, under the groups that its
// process is in, with its whole ceiling; each run gets a group below it,
// removed once the run's processes are gone.
//
// Either hierarchy: cgroup v2, where its memory controller is on at the
// group that this process is in and that group may be written (as root,
// or a subtree delegated to this user, such as `systemd-run --user
// --scope` makes), one folder for all; else cgroup v1's `memory` and
// `pids` hierarchies, a folder each, as root.
#pragma once

#include "program_run.hpp"

#include <cstddef>
#include <memory>
#include <sys/types.h>
#include <string>
#include <vector>

namespace harness::cgroup {

// A group, by its folder in each hierarchy that holds it.
class Group {
public:
    // Makes the group `name` below each of `under` (the folders of a
    // group, as folders() gives them, or as found() finds them), held to
    // `memory` bytes of memory, swap included, and `processes` processes
    // (threads counted as the kernel counts them); 0: no bound of its own,
    // its parent's still holding it. Throws with why it cannot.
    Group(const std::vector<std::string>& under, const std::string& name, std::size_t memory, unsigned processes);
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
    ~Group(); // remove()

    const std::vector<std::string>& folders() const { return folders_; }

    // Moves the calling process into the group, through descriptors opened
    // when the group was made: made to be called in a child between fork()
    // and exec(), where only async-signal-safe calls may be made. False,
    // errno set, if the kernel refused.
    bool join() const noexcept;
    // Moves process `pid` (in this process's numbers) into the group:
    // a run that the launcher of a sandbox starts, before it starts the
    // program. False, errno set, if the kernel refused.
    bool admit(pid_t pid) const noexcept;

    // Whether the kernel's OOM killer ended one of its processes, the
    // group's memory used up: as the group says while it stands, and as it
    // said when it was removed.
    bool ran_out_of_memory() const;
    // Whether its processes' memory together came to the group's bound at
    // all (the kernel then takes back what it can, and may stall them
    // there a long while before its OOM killer acts), likewise.
    bool reached_its_memory() const;

    // Ends what is left in the group, waits until it has gone, and removes
    // the group. Once only; what cannot be removed (a process the kernel
    // does not let go) is left.
    void remove() noexcept;

private:
    std::vector<std::string> folders_;
    std::vector<int> joins_; // each folder's cgroup.procs, open for writing
    bool unified_ = false;
    bool ran_out_ = false;
    bool reached_ = false;
    bool removed_ = false;
};

// The group of one confined run below `under` (Confinement::cgroups), of
// a name no other run shares, holding the run's processes together to its
// bounds' memory and processes, its sandbox's own among them; none if
// `under` is empty. Throws with why it cannot be made.
std::unique_ptr<Group> run_group(const std::vector<std::string>& under, const Bounds& bounds);

// Where this process may make groups that hold memory: the folders of the
// groups it is in (one of cgroup v2, or v1's memory and pids), if the
// kernel gives the controllers there and this user may make groups in
// them; else none, and `why_not` says why in a few words.
struct Found {
    std::vector<std::string> folders;
    std::string why_not;
};
Found found();

// The machine's memory, from /proc/meminfo's MemTotal; 0 if it cannot be read.
std::size_t machine_memory();

} // namespace harness::cgroup
