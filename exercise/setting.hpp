// What the exercise's cases run in, set once by the main of the process
// that runs them: the harness's context (where the programs are, their C
// runtime, what they are held to) and whether they judge hand-ins, where
// the exercise itself is the measure rather than this project's programs.
#pragma once

#include "harness/program_run.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace exercise {

struct Setting {
    harness::Context context{};
    bool handins = false;
};

// The setting of this process; set() before any case runs.
const Setting& setting();
void set(Setting setting);

// The harness's words, in this process's setting.
harness::Outcome run(std::string_view program, const harness::Run& how);

class Dialogue : public harness::Dialogue {
public:
    Dialogue(std::string_view program, Over over, const std::vector<std::string>& args = {})
        : harness::Dialogue(setting().context, program, over, args)
    {
    }
};

// A text that each runtime writes its own way, side by side. `ucrt` is the
// UCRT of Windows as Microsoft documents it; where Wine's ucrtbase writes
// another text, `ucrt_on_wine` is that one, expected under Wine alone.
struct PerRuntime {
    const char* glibc;
    const char* mingw;
    const char* ucrt;
    const char* ucrt_on_wine = nullptr;

    // The one of the programs' runtime.
    std::string get() const;
};

} // namespace exercise
