// What the harness and the launcher inside a test process's sandbox say
// to each other over their socket (Linux): one message a packet, each a
// Message, a start followed by the run's words. The launcher is a program
// of its own (sandbox_launcher.cpp) that knows nothing of the harness but
// this.
#pragma once

#include <cstddef>
#include <cstdint>

namespace harness::launcher {

// The descriptor of the launcher's own file, which its sandbox starts it
// from, and of its socket there: to the harness of the test process that
// made the sandbox, or to the sandbox's owner, which hands the launcher
// over to test processes one after another (Kind::client), each on a
// socket of its own.
constexpr int file_descriptor = 5;
constexpr int socket_descriptor = 6;

// The largest packet: a start's words, beyond the message itself, may
// take this less the message.
constexpr std::size_t largest_packet = 64 * 1024;

enum class Kind : std::uint32_t {
    ready = 1,    // launcher: it runs, and waits for a start
    start,        // harness: start a run (its streams passed beside it, its words after it)
    child,        // the run's own process, before it starts: its credentials tell its number
    go,           // harness: the run's process may start the program (it is in its cgroup)
    started,      // launcher: the program runs
    cannot_start, // launcher: the program could not start: at `step`, with `error`
    kill,         // harness: end the run and all it started
    ended,        // launcher: the run is over, all its processes gone, with `status` as wait() gives it
    client,       // owner: serve from now on the socket passed beside it, the next test process's
};

// Which of a start's three standard streams are passed beside it, in
// order; each that is not is closed for the program.
constexpr std::uint32_t stream_passed(int stream)
{
    return std::uint32_t{1} << stream;
}

struct Message {
    Kind kind{};
    // A start: its limits (as setrlimit takes them; 0 but `file`: none),
    // its own session or a process group, and its streams.
    std::uint64_t processor_seconds = 0;
    std::uint64_t memory = 0;
    std::uint64_t processes = 0;
    std::uint64_t file = 0;
    std::uint32_t own_session = 0;
    std::uint32_t streams = 0;
    // A start: the program's file is passed beside the streams, after
    // them, and the words' first is where it goes in the sandbox (in
    // /run/program), before the run's own words: a sandbox that test
    // processes take in turns holds no program.
    std::uint32_t program_passed = 0;
    // cannot_start: where, and why; ended: how.
    std::int32_t step = 0;
    std::int32_t error = 0;
    std::int32_t status = 0;
};

// What a run's process does before the program starts, for cannot_start.
enum Step : std::int32_t { session, signals, limits, streams, exec };

} // namespace harness::launcher
