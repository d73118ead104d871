#include "build.hpp"

#include "text.hpp"

#include "harness/sandbox.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace check {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool on_windows = true;
constexpr char path_separator = ';';
#else
constexpr bool on_windows = false;
constexpr char path_separator = ':';
#endif

// The last name of a path relative to a student's folder ("/" between).
std::string last_name(const std::string& relative)
{
    return relative.substr(relative.rfind('/') + 1);
}

// A program of this name on the PATH, or none.
std::string on_path(const std::string& name)
{
    if (name.find_first_of(on_windows ? "/\\" : "/") != std::string::npos) {
        std::error_code error;
        return fs::exists(path_of(name), error) ? name : "";
    }
    for (const std::string& folder : split(harness::environment_variable("PATH").value_or(""), path_separator)) {
        if (folder.empty()) {
            continue;
        }
        const fs::path candidate = path_of(folder) / path_of(name + (on_windows && !name.ends_with(".exe") ? ".exe" : ""));
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) {
            return utf8(candidate);
        }
    }
    return "";
}

std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned little_endian(std::string_view bytes, std::size_t at, std::size_t size)
{
    unsigned value = 0;
    for (std::size_t i = 0; i < size && at + i < bytes.size(); ++i) {
        value |= static_cast<unsigned>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// The DLLs that a Windows program imports, lower case; none if it is no
// 64-bit Windows program.
std::optional<std::vector<std::string>> windows_imports(std::string_view image)
{
    if (!image.starts_with("MZ") || image.size() < 0x40) {
        return std::nullopt;
    }
    const std::size_t header = little_endian(image, 0x3C, 4);
    if (header + 24 > image.size() || image.substr(header, 4) != std::string_view("PE\0\0", 4) ||
        little_endian(image, header + 4, 2) != 0x8664) {
        return std::nullopt;
    }
    const std::size_t sections = little_endian(image, header + 6, 2);
    const std::size_t optional_size = little_endian(image, header + 20, 2);
    const std::size_t optional = header + 24;
    if (little_endian(image, optional, 2) != 0x20B || optional + optional_size > image.size()) {
        return std::nullopt; // no PE32+ optional header
    }
    const std::size_t imports_rva = little_endian(image, optional + 112 + 8, 4);
    const std::size_t table = optional + optional_size;
    // An address of the image as an offset in the file.
    const auto offset_of = [&](std::size_t rva) -> std::optional<std::size_t> {
        for (std::size_t s = 0; s < sections; ++s) {
            const std::size_t at = table + 40 * s;
            const std::size_t size = std::max(little_endian(image, at + 8, 4), little_endian(image, at + 16, 4));
            const std::size_t start = little_endian(image, at + 12, 4);
            if (rva >= start && rva < start + size) {
                return rva - start + little_endian(image, at + 20, 4);
            }
        }
        return std::nullopt;
    };
    std::vector<std::string> dlls;
    const std::optional<std::size_t> descriptors = offset_of(imports_rva);
    for (std::size_t at = descriptors.value_or(image.size()); at + 20 <= image.size(); at += 20) {
        const std::size_t name_rva = little_endian(image, at + 12, 4);
        if (name_rva == 0) {
            break;
        }
        const std::optional<std::size_t> name = offset_of(name_rva);
        if (!name || *name >= image.size()) {
            break;
        }
        std::string dll(image.substr(*name, image.find('\0', *name) - *name));
        std::transform(dll.begin(), dll.end(), dll.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        dlls.push_back(dll);
    }
    return dlls;
}

// The compiler's words, without the paths of the check's own folders.
std::string plain_words(std::string said, const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        for (std::size_t at = said.find(folder); at != std::string::npos; at = said.find(folder, at)) {
            said.erase(at, folder.size());
        }
    }
    said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
    return said;
}

// What a line of the compiler's words tells: an error, a warning, or
// neither (the source quoted under a diagnostic, "In function 'main':", a
// note). A diagnostic's kind is the first of the marks in it, so that a
// warning that quotes a student's `error` stays a warning.
enum class Told { nothing, error, warning };

// gcc quotes the source under a diagnostic as "    7 |   code" and marks
// it as "      |   ^~~~": what the student wrote, not what the compiler
// said, were it perror("error").
bool quotes_the_source(std::string_view line)
{
    const std::size_t bar = line.find_first_not_of(" 0123456789");
    return bar != std::string_view::npos && bar > 0 && line[bar] == '|';
}

// Of a line that quotes no source.
Told told_by(std::string_view line)
{
    struct Mark {
        std::string_view text;
        Told told;
    };
    // gcc's and MinGW's "x.c:3:5: error: ...", "x.c:1: fatal error: ...",
    // the assembler's "{standard input}:5: Error: ...", the linker's
    // "x.c:(.text+0x1c): undefined reference to `f'"; MSVC's "x.c(3):
    // error C2065: ...", "x.obj : error LNK2019: ...", "LINK : fatal
    // error LNK1561: ...", "x.c(7): warning C4477: ...".
    static constexpr Mark marks[] = {
        {": error:", Told::error},       {": fatal error:", Told::error},   {": Error:", Told::error},
        {"undefined reference to ", Told::error}, {": error C", Told::error}, {": fatal error C", Told::error},
        {": error LNK", Told::error},    {": fatal error LNK", Told::error}, {": warning:", Told::warning},
        {": warning C", Told::warning},  {": warning LNK", Told::warning},
    };
    if (line.starts_with("error:") || line.starts_with("fatal error:")) {
        return Told::error;
    }
    if (line.starts_with("warning:")) {
        return Told::warning;
    }
    std::size_t first = std::string_view::npos;
    Told told = Told::nothing;
    for (const Mark& mark : marks) {
        const std::size_t at = line.find(mark.text);
        if (at < first) {
            first = at;
            told = mark.told;
        }
    }
    return told;
}

// Whether `name` stands in `said` as a word of its own: `getch` in
// "'getch' was not declared", not in "getchar".
bool names(std::string_view said, std::string_view name)
{
    const auto part_of_a_name = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    for (std::size_t at = said.find(name); at != std::string_view::npos; at = said.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || !part_of_a_name(said[at - 1])) && (end == said.size() || !part_of_a_name(said[end]))) {
            return true;
        }
    }
    return false;
}

// The symbol that the linker missed, as its words name it: "main" in
// gcc's "undefined reference to `main'" (or in its locale's quotes) and in
// MSVC's "unresolved external symbol main referenced in function ..."; else
// empty.
std::string missing_symbol(std::string_view error)
{
    for (const std::string_view words : {std::string_view("undefined reference to "),
                                         std::string_view("unresolved external symbol ")}) {
        const std::size_t at = error.find(words);
        if (at == std::string_view::npos) {
            continue;
        }
        std::string_view symbol = error.substr(at + words.size());
        for (const std::string_view quote : {"`", "'", "\xE2\x80\x98"}) {
            if (symbol.starts_with(quote)) {
                symbol.remove_prefix(quote.size());
            }
        }
        return std::string(symbol.substr(0, symbol.find_first_of(" '\"\xE2")));
    }
    return "";
}

// Whether a source holds nothing but blanks and line ends.
bool blank(std::string_view source)
{
    return source.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// Whether a source is no text: a NUL byte in it, or a Word document's
// start (a .docx is a ZIP, a .doc an OLE compound file).
bool not_text(std::string_view source)
{
    return source.find('\0') != std::string_view::npos || source.starts_with("PK\x03\x04") ||
           source.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

} // namespace

CompilerWords read_compiler_words(std::string_view said)
{
    CompilerWords words;
    for (const std::string& line : split(said, '\n')) {
        if (line.empty() || quotes_the_source(line)) {
            continue;
        }
        if (words.first_line.empty()) {
            words.first_line = line;
        }
        const Told told = told_by(line);
        if (told == Told::warning) {
            ++words.warnings;
            if (words.first_warning.empty()) {
                words.first_warning = line;
            }
        } else if (told == Told::error && words.first_error.empty()) {
            words.first_error = line;
        }
    }
    return words;
}

std::string why_it_does_not_compile(const CompilerWords& words, std::string_view source, bool windows)
{
    const std::string& said = words.first_error.empty() ? words.first_line : words.first_error;
    // The plain words, then the compiler's own line: where, and as it said.
    const auto then_said = [&](std::string_view plain) {
        return said.empty() ? std::string(plain) : std::string(plain) + "; " + said;
    };
    if (not_text(source)) {
        return "not a text file: a Word document? save it as plain text";
    }
    const std::string missing = missing_symbol(said);
    if (missing == "main" || missing == "_main" || missing.starts_with("WinMain") || missing.starts_with("wWinMain") ||
        said.find("LNK1561") != std::string::npos) {
        return blank(source) ? "the file is empty" : then_said("no main: a program starts at main, in lower case");
    }
    if (names(said, "conio.h") || names(said, "getch") || names(said, "_getch") || names(said, "getche") ||
        names(said, "_getche") || names(said, "clrscr")) {
        return then_said("conio.h is Windows' own (Turbo C): the exercise needs only stdio.h");
    }
    if (!windows && names(said, "scanf_s")) {
        return then_said("scanf_s compiles on Windows (Visual Studio); check it with --windows, or use scanf");
    }
    return said;
}

Compiler find_compiler(bool windows, const std::string& given)
{
    Compiler compiler;
    compiler.windows = windows || on_windows;
    if (!given.empty()) {
        const std::string found = on_path(given);
        if (found.empty()) {
            throw std::runtime_error(given + " not found: the compiler given with --compiler");
        }
        const std::string name = utf8(path_of(found).filename());
        compiler.family = name == "cl.exe" || name == "cl" ? Compiler::Family::msvc : Compiler::Family::gcc;
        compiler.c = found;
        compiler.cpp = found;
        if (compiler.family == Compiler::Family::gcc) {
            // Its C++ compiler beside it: g++ for gcc, clang++ for clang.
            for (const auto& [c_name, cpp_name] : {std::pair{"gcc", "g++"}, std::pair{"clang", "clang++"}}) {
                const std::size_t at = found.rfind(c_name);
                if (at != std::string::npos && at >= found.size() - name.size()) {
                    const std::string cpp = on_path(std::string(found).replace(at, std::strlen(c_name), cpp_name));
                    if (!cpp.empty()) {
                        compiler.cpp = cpp;
                        break;
                    }
                }
            }
        }
        return compiler;
    }
    if (on_windows) {
        if (const std::string cl = on_path("cl.exe"); !cl.empty()) {
            compiler.family = Compiler::Family::msvc;
            compiler.c = cl;
            compiler.cpp = cl;
            return compiler;
        }
        compiler.c = on_path("gcc.exe");
        compiler.cpp = on_path("g++.exe");
        if (compiler.c.empty() || compiler.cpp.empty()) {
            throw std::runtime_error("no compiler found: start the check from a Developer Command Prompt of Visual "
                                     "Studio (cl.exe), or put MinGW's gcc on the PATH, or name one with --compiler");
        }
        return compiler;
    }
    if (windows) {
        for (const char* suffix : {"-posix", ""}) {
            compiler.c = on_path(std::string("x86_64-w64-mingw32-gcc") + suffix);
            compiler.cpp = on_path(std::string("x86_64-w64-mingw32-g++") + suffix);
            if (!compiler.c.empty() && !compiler.cpp.empty()) {
                return compiler;
            }
        }
        throw std::runtime_error("x86_64-w64-mingw32-g++ not found: a check with --windows compiles with MinGW-w64 "
                                 "(Debian: apt-get install g++-mingw-w64-x86-64-posix)");
    }
    compiler.c = on_path("gcc");
    compiler.cpp = on_path("g++");
    if (compiler.c.empty() || compiler.cpp.empty()) {
        throw std::runtime_error("gcc or g++ not found: a check compiles the hand-ins with them (Debian: apt-get install "
                                 "gcc g++)");
    }
    return compiler;
}

harness::Context compile_context(const harness::Context& run_context)
{
    harness::Context context = run_context;
    context.launcher.clear();
    context.time_limit = compile_time + std::chrono::seconds{30};
    context.bounds = {.output = std::size_t{1} << 20, .processor = compile_time, .memory = compile_memory,
                      .processes = 32};
    return context;
}

void compile(HandIn& handin, const Taken& taken, const Compiler& compiler, const harness::Context& context,
             const fs::path& stage, const fs::path& output)
{
    const bool confined = context.confinement.on && !on_windows;
    const fs::path sources = stage / "src";
    const fs::path built = stage / "out";
    fs::create_directories(sources);
    fs::create_directories(built);
    // The source as the compiler reads it, and the headers beside it,
    // each read through the door and written here: what was checked is
    // what the compiler reads.
    const std::string name = last_name(taken.file);
    std::error_code error;
    const Door::Contents source = taken.door->read(taken.file, largest_source);
    if (!source.refused.empty()) {
        handin.build = HandIn::Build::does_not_compile;
        handin.message = source.refused.starts_with("larger than") ? "the source is " + source.refused
                                                                    : "the source cannot be read: " + source.refused;
        return;
    }
    const Decoded decoded = decode_source(source.bytes);
    if (!decoded.note.empty()) {
        handin.note += (handin.note.empty() ? "" : "; ") + decoded.note;
    }
    {
        std::ofstream(sources / path_of(name), std::ios::binary) << decoded.text;
    }
    for (const std::string& header : taken.headers) {
        // One refused now was swapped since the intake: the compile goes
        // without it.
        const Door::Contents read = taken.door->read(header, largest_header);
        if (read.refused.empty()) {
            std::ofstream(sources / path_of(last_name(header)), std::ios::binary) << decode_source(read.bytes).text;
        }
    }
    // The other sources beside it that define no main, as the student
    // builds them: read and decoded as the program's own.
    std::vector<std::pair<std::string, bool>> extras; // each one's name, and whether it is C
    for (const std::string& extra : taken.sources) {
        const Door::Contents read = taken.door->read(extra, largest_source);
        if (read.refused.empty()) {
            std::ofstream(sources / path_of(last_name(extra)), std::ios::binary) << decode_source(read.bytes).text;
            extras.emplace_back(last_name(extra), language_of(path_of(last_name(extra)), false) == HandIn::Language::c);
        }
    }
    fs::permissions(sources, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
#ifndef _WIN32
    // The compile's user, where the check runs as root, writes the program.
    if (confined && geteuid() == 0 &&
        chown(built.c_str(), context.confinement.user, context.confinement.user) != 0) {
        throw std::runtime_error("cannot give " + utf8(built) + " to the compile's user: " + std::strerror(errno));
    }
#endif

    const bool c = taken.language == HandIn::Language::c;
    const std::string program = handin.program + (compiler.windows ? ".exe" : "");
    const std::string source_path = confined ? "/src/" + name : utf8(sources / path_of(name));
    const std::string output_path = confined ? "/out/" + program : utf8(built / path_of(program));
    std::vector<std::string> args;
    if (compiler.family == Compiler::Family::msvc) {
        args = {"/nologo", "/O2", "/W3", "/fp:precise", "/utf-8", "/EHsc", "/D_CRT_SECURE_NO_WARNINGS",
                "/Fo" + utf8(built) + "\\", "/Fe" + output_path, c ? "/Tc" : "/Tp", source_path};
        for (const auto& [extra, extra_c] : extras) {
            args.push_back(extra_c ? "/Tc" : "/Tp");
            args.push_back(confined ? "/src/" + extra : utf8(sources / path_of(extra)));
        }
    } else {
        // A C file (product.C too, C on Windows) compiled as C. A Windows
        // program carries its runtime, as on the student's machine, so that
        // no MinGW DLL need stand beside it.
        args = {"-O2", "-Wall", "-Wextra", "-ffp-contract=off", "-fdiagnostics-color=never", "-pipe", "-x",
                c ? "c" : "c++", source_path, "-o", output_path};
        for (const auto& [extra, extra_c] : extras) {
            args.insert(args.end() - 2, {"-x", extra_c ? "c" : "c++", confined ? "/src/" + extra : utf8(sources / path_of(extra))});
        }
        if (compiler.windows) {
            args.push_back("-static");
        } else if (c) {
            args.push_back("-lm");
        }
    }
    harness::Context compiling = context;
    compiling.confinement.on = confined;
    if (confined) {
        // A compiler installed elsewhere is seen as its whole tree.
        const std::string compiler_path = c ? compiler.c : compiler.cpp;
        const std::string compiler_tree =
            compiler_path.starts_with("/usr/")
                ? ""
                : utf8(fs::canonical(path_of(compiler_path)).parent_path().parent_path());
        compiling.confinement =
            harness::sandbox::compile_confinement(context.confinement, utf8(sources), utf8(built), compiler_tree);
    }
    const harness::Outcome outcome =
        harness::run(compiling, c ? compiler.c : compiler.cpp, {.input = "", .args = args});
    const std::string said = plain_words(outcome.out + outcome.err,
                                         {"/src/", "/out/", utf8(sources) + (on_windows ? "\\" : "/"),
                                          utf8(built) + (on_windows ? "\\" : "/")});
    const CompilerWords words = read_compiler_words(said);
    handin.warnings = words.warnings;
    handin.warning = words.first_warning;
    const fs::path program_file = built / path_of(program);
    const std::string bound = std::to_string(compile_time.count()) + " s";
    if (outcome.timed_out) {
        handin.build = HandIn::Build::does_not_compile;
        handin.message = "the compiler ran for more than " + bound;
    } else if (said.find("out of memory") != std::string::npos ||
               said.find("memory exhausted") != std::string::npos) {
        handin.build = HandIn::Build::does_not_compile;
        handin.message = "the compiler used more than " + harness::amount(compile_memory);
    } else if (said.find("CPU time limit exceeded") != std::string::npos ||
               outcome.reached == harness::Bound::processor) {
        handin.build = HandIn::Build::does_not_compile;
        handin.message = "the compiler used more than " + bound + " of processor time";
    } else if (outcome.status != 0 || !fs::exists(program_file, error)) {
        handin.build = HandIn::Build::does_not_compile;
        handin.message = why_it_does_not_compile(words, decoded.text, compiler.windows);
        if (outcome.reached == harness::Bound::output && handin.message.empty()) {
            handin.message = "the compiler wrote more than " + harness::amount(context.bounds.output);
        }
    } else {
        handin.build = HandIn::Build::built;
        handin.message = words.first_warning;
        fs::create_directories(output.parent_path());
        fs::rename(program_file, output);
        handin.path = utf8(output);
        handin.runtime = runtime_of(compiler.windows ? read_all(output) : std::string(), compiler.windows);
    }
    fs::remove_all(stage, error);
}

std::string why_it_cannot_start(std::string_view image, bool windows)
{
    if (windows) {
        return windows_imports(image) ? "" : "not a program this system can start: no 64-bit Windows program";
    }
    const std::string_view start = image.substr(0, 64);
    // A 64-bit ELF program of this machine's processor.
#if defined(__x86_64__)
    constexpr unsigned machine = 62;
#elif defined(__aarch64__)
    constexpr unsigned machine = 183;
#else
    constexpr unsigned machine = 0;
#endif
    if (!start.starts_with("\x7f"
                           "ELF") ||
        start.size() < 20 || start[4] != 2 || (machine != 0 && little_endian(start, 18, 2) != machine)) {
        return "not a program this system can start: no program of this machine's";
    }
    return "";
}

harness::Runtime runtime_of(std::string_view image, bool windows)
{
    if (!windows) {
        return harness::Runtime::glibc;
    }
    const std::optional<std::vector<std::string>> dlls = windows_imports(image);
    for (const std::string& dll : dlls.value_or(std::vector<std::string>{})) {
        if (dll == "ucrtbase.dll" || dll.starts_with("api-ms-win-crt-")) {
            return harness::Runtime::ucrt;
        }
    }
    return harness::Runtime::mingw;
}

} // namespace check
