// A dialogue on a pseudo-terminal, on POSIX: the program's terminal is a
// stream like a pipe, which the core's stream session reads and types on.
#include "session.hpp"

namespace harness::backend {

std::unique_ptr<Session> terminal_session(const Launch& launch, const Context& context)
{
    if (launch.wine != nullptr) {
        return console_session(start_on_terminal(launch), launch, context); // under Wine
    }
    return std::make_unique<StreamSession>(start_on_terminal(launch), context, terminal_width());
}

} // namespace harness::backend
