// How a check builds each hand-in: the compiler it finds or is told, each
// source compiled on its own, bounded and confined as a run is, and what a
// program handed in built is (one this system can start, and whose C
// runtime's texts it writes).
#pragma once

#include "intake.hpp"
#include "verdict.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace check {

struct Compiler {
    enum class Family { gcc, msvc } family = Family::gcc;
    std::string c;   // the C compiler's path
    std::string cpp; // the C++ compiler's
    bool windows = false; // it makes Windows programs
};

// The compiler of the hand-ins: `given` (a path, or "cl" or "gcc"), else
// on Linux gcc and g++ (for Windows programs MinGW-w64's), on Windows
// cl.exe on the PATH (a Developer Command Prompt's), else MinGW's gcc.
// Throws a one-line reason that names what is missing and its package.
Compiler find_compiler(bool windows, const std::string& given);

// What every compile is held to: about a minute, 2 GiB of memory, and 1
// MiB of the compiler's words.
constexpr std::chrono::seconds compile_time{60};
constexpr std::size_t compile_memory = std::size_t{2} << 30;

// Compiles `taken` into `output`, its folder one of the check's own, in a
// folder of its own under `stage` for the source, the headers and the
// sources without a main beside it that the intake gave it (compiled with
// it, as the student builds it) and the program, and sets the hand-in's
// build, warnings, message and runtime. Each source and header is read
// once, through the student's door, and written there by the check: the
// compiler reads those copies alone. The compile runs confined as a hand-in's run does where
// `context.confinement.on` (Linux), seeing its own source and the
// system's headers only, with no input and no terminal; its bounds are
// the context's. One that reaches a bound does not compile, and says which.
void compile(HandIn& handin, const Taken& taken, const Compiler& compiler, const harness::Context& context,
             const std::filesystem::path& stage, const std::filesystem::path& output);

// The compiler's words (gcc's, MinGW's or MSVC's), read: how many
// warnings, the first error and the first warning, each a line as it
// wrote it, and its first line that is no quote of the source.
struct CompilerWords {
    int warnings = 0;
    std::string first_error;
    std::string first_warning;
    std::string first_line;
};
CompilerWords read_compiler_words(std::string_view said);

// Why a compile failed, in one line: for what first-year students meet
// most, plain words recognised from the compiler's words (no main, conio.h,
// scanf_s where the compiler is no Windows one) and the source's text (an
// empty file, one that is no text), then the compiler's first error where
// it helps; else that error alone, or its first line.
std::string why_it_does_not_compile(const CompilerWords& words, std::string_view source, bool windows);

// The context of a compile: `confined` as a run is, bounded as above.
harness::Context compile_context(const harness::Context& run_context);

// Where a built program handed in (its bytes, as read) cannot start on
// this system (or on Windows for `windows`), why, in words; empty if it
// can.
std::string why_it_cannot_start(std::string_view image, bool windows);

// The C runtime whose texts a built program (its bytes) writes: for a
// Windows program the one it imports (msvcrt.dll: MinGW's; the Universal C
// Runtime's); else glibc's.
harness::Runtime runtime_of(std::string_view image, bool windows);

} // namespace check
