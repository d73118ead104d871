// A dialogue on a pseudo-terminal, on POSIX: the program's terminal is a
// stream like a pipe, which the core's stream session reads and types on.
#include "session.hpp"

namespace harness::backend {

std::unique_ptr<Session> terminal_session(const std::vector<std::string>& words, const Bounds& bounds)
{
    return std::make_unique<StreamSession>(start_on_terminal(words, bounds), terminal_width());
}

} // namespace harness::backend
