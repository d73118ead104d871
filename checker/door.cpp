/*
 * Opens, lists and reads files below one folder, on disk or inside an archive, without letting a
 * path, a link or an entry's name lead out of it. A Door holds either a folder's descriptor or
 * handle, or a shared ArchiveContents with a path within it, and its methods branch on which of
 * the two it has. Disk lookups go through open_below: openat2 where the kernel has it, else a walk
 * name by name; on Windows a walk that holds each folder open. Archives are unpacked once into
 * memory by unpack, within bounds, and then answered from a map of paths. Refusals below a door
 * are told in words in a `refused` string, where empty means none, while the functions that open a
 * starting folder or a class's archive throw. Process-wide atomics hold the archives' ids, the
 * memory that students' archives keep together, and the switch to the plain walk.
 */
#include "door.hpp"

#include "descriptor.hpp"
#include "text.hpp"

#include "harness/program_run.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

#ifdef CHECKER_OPENS_ARCHIVES
#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#endif

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace check {
namespace {

// Closes what a door or a file of it holds, if it holds anything.
void close_held(Door::Held held)
{
    if (held != Door::nothing_held) {
#ifdef _WIN32
        CloseHandle(held);
#else
        ::close(held);
#endif
    }
}

namespace fs = std::filesystem;

// Set through Door::walk_only: open_below then goes straight to the walk, even on a kernel that
// has openat2.
std::atomic<bool> walking_only{false};

// The names of a relative path; none is "..", which a walk would take out.
std::vector<std::string> names_of(std::string_view relative)
{
    // Empty names and "." are dropped, so "a//b/./c" gives a, b, c, and both "" and "." give no
    // names at all. A ".." stays in the result: each caller has to look for it and refuse it.
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= relative.size()) {
        // find gives npos after the last "/", and min turns that into the end of the text. The
        // next start is then size + 1, which ends the loop.
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view name = relative.substr(start, end - start);
        if (!name.empty() && name != ".") {
            names.emplace_back(name);
        }
        start = end + 1;
    }
    return names;
}

std::string larger_than(std::uint64_t bound)
{
    return "larger than " + harness::amount(static_cast<std::size_t>(bound));
}

constexpr std::string_view link_not_followed = "a link (this system's kernel has no openat2 to follow one safely)";

// An empty folder adds no "/", so paths within an archive never begin with one and the map of
// items has a single spelling for each.
std::string joined(std::string_view folder, std::string_view name)
{
    return folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
}

#ifndef _WIN32

// Words for what is not a regular file. There is no case for a regular one, since open_file asks
// only after S_ISREG has failed.
std::string kind_of(mode_t mode)
{
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISLNK(mode)) {
        return "a link";
    }
    return "of no kind known";
}

// EXDEV is how openat2 reports a path that RESOLVE_BENEATH stops at the folder's edge. ELOOP
// stands for too many links as well as for a magic link that RESOLVE_NO_MAGICLINKS stops, hence
// the two halves of its words.
std::string why_not(int error)
{
    switch (error) {
    case EXDEV:
        return std::string(Door::link_out);
    case ELOOP:
        return "a link that leads round in a circle, or into the kernel's own files";
    case ENOENT:
        return "nothing there";
    case EACCES:
    case EPERM:
        return "not readable";
    case ENOTDIR:
        return "not a folder";
    case ENXIO:
        return "not a regular file: a socket or a device";
    default:
        return std::strerror(error);
    }
}

// The walk where the kernel has no openat2: each name in turn from the
// folder, no link followed (one is refused), so that nothing leads out.
Fd walk(int folder, std::string_view relative, int flags, std::string& refused)
{
    // ".." is refused before anything is opened, even where it would stay inside: "a/../b" fails
    // here though it names a file below the folder.
    const std::vector<std::string> names = names_of(relative);
    if (std::find(names.begin(), names.end(), "..") != names.end()) {
        refused = std::string(Door::link_out);
        return Fd();
    }
    // `held` owns the deepest folder opened so far. `at` only borrows a descriptor, at first the
    // caller's, which must stay open after the walk.
    Fd held;
    int at = folder;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        // Folders on the way are opened with O_PATH, which needs no permission to read them, only
        // to pass through. The caller's flags go to the last name alone. O_NOFOLLOW is on each
        // step, because it covers only the final name of a path and here each name is a path of
        // its own.
        Fd next(::openat(at, names[i].c_str(),
                         (last ? flags : O_PATH | O_DIRECTORY | O_CLOEXEC) | O_NOFOLLOW));
        struct stat status {};
        if (next.get() < 0) {
            // errno is kept before fstatat can overwrite it. The second look is needed because a
            // link refused under O_NOFOLLOW gives ELOOP, or ENOTDIR when a folder was asked for,
            // and neither says plainly that it was a link.
            const int error = errno;
            const bool link = ::fstatat(at, names[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISLNK(status.st_mode);
            refused = link ? std::string(link_not_followed) : why_not(error);
            return Fd();
        }
        if ((flags & O_PATH) != 0 && ::fstat(next.get(), &status) == 0 && S_ISLNK(status.st_mode)) {
            refused = std::string(link_not_followed); // O_PATH | O_NOFOLLOW opens the link itself
            return Fd();
        }
        // The move swaps the two descriptors, so the folder above ends up in `next` and is closed
        // at the end of this round, after the openat that needed it. `at` has to be taken again
        // from the new one.
        held = std::move(next);
        at = held.get();
    }
    // No names means the folder itself. Opening "." makes a new descriptor, so the caller can
    // close the result without closing the door's own.
    if (names.empty()) {
        held = Fd(::openat(folder, ".", flags));
        if (held.get() < 0) {
            refused = why_not(errno);
        }
    }
    return held;
}

// `relative` opened below `folder` with `flags`, the kernel refusing any
// path out of it: an absolute link, a ".." above it, /proc's magic links.
Fd open_below(int folder, std::string_view relative, int flags, std::string& refused)
{
    // Set for both ways of opening, so that no descriptor of the hand-ins is inherited by a
    // program started later.
    flags |= O_CLOEXEC;
    if (!walking_only) {
        // The kernel answers an empty path with ENOENT, so the folder itself is asked for as ".".
        const std::string path = relative.empty() ? std::string(".") : std::string(relative);
        // Zeroed as a whole, because openat2 refuses a mode other than 0 when no file is to be
        // created.
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd = -1;
        // EAGAIN: a rename raced the lookup; the kernel asks to try again.
        for (int attempt = 0; attempt < 64; ++attempt) {
            fd = ::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
            if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) {
                break;
            }
        }
        if (fd >= 0) {
            return Fd(static_cast<int>(fd));
        }
        // Only a kernel without the call falls through to the walk. Any other error is the answer,
        // including an EAGAIN still there after 64 attempts: walking after a refusal would ask the
        // same question again under other rules.
        if (errno != ENOSYS) {
            refused = why_not(errno);
            return Fd();
        }
    }
    return walk(folder, relative, flags, refused);
}

#else

HANDLE open_handle(const fs::path& path, DWORD access, DWORD share, DWORD flags)
{
    // With FILE_FLAG_OPEN_REPARSE_POINT a link or junction is opened itself and not its target,
    // which lets the callers see the attribute and refuse it.
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

// Each folder of `relative` below `folder` in turn, none a reparse point
// (a link, a junction), each held open without FILE_SHARE_DELETE so that
// none can be renamed or replaced until `held` is closed: the last name
// is then opened through exactly these folders.
bool walk_folders(const fs::path& folder, const std::vector<std::string>& names, std::vector<HANDLE>& held,
                  std::string& refused)
{
    // Stops before the last name, which open_below opens with its own access and checks. A path of
    // one name therefore holds no folder here.
    fs::path at = folder;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        // A path made from char8_t is read as UTF-8. From plain char, Windows would read it in the
        // process's code page and look for another name.
        at /= fs::path(reinterpret_cast<const char8_t*>(names[i].c_str()));
        // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all.
        const HANDLE handle = open_handle(at, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          FILE_FLAG_BACKUP_SEMANTICS);
        BY_HANDLE_FILE_INFORMATION info{};
        if (handle == INVALID_HANDLE_VALUE) {
            refused = "cannot be opened";
            return false;
        }
        // Kept before it is checked, so that the caller's close_all closes this handle also when
        // the folder is refused.
        held.push_back(handle);
        if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            refused = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "a link (a reparse point)"
                                                                                   : "not a folder";
            return false;
        }
    }
    return true;
}

void close_all(std::vector<HANDLE>& handles)
{
    for (const HANDLE handle : handles) {
        CloseHandle(handle);
    }
    handles.clear();
}

// `relative` below `folder`, none of its names a reparse point, opened
// with `access` (a folder with FILE_FLAG_BACKUP_SEMANTICS); its
// attributes in `info`.
HANDLE open_below(const fs::path& folder, std::string_view relative, DWORD access, bool directory,
                  BY_HANDLE_FILE_INFORMATION& info, std::string& refused)
{
    // `refused` must come in empty: the clean-up below takes any text in it as a reason to close
    // the handle and give back INVALID_HANDLE_VALUE.
    const std::vector<std::string> names = names_of(relative);
    if (std::find(names.begin(), names.end(), "..") != names.end()) {
        refused = std::string(Door::link_out);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<HANDLE> held;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (walk_folders(folder, names, held, refused)) {
        fs::path path = folder;
        for (const std::string& name : names) {
            path /= fs::path(reinterpret_cast<const char8_t*>(name.c_str()));
        }
        // A file is shared for reading only, so no other process can open it for writing while the
        // handle lives. A folder also allows writing, since entries may be made in it meanwhile.
        handle = open_handle(path, access, FILE_SHARE_READ | (directory ? FILE_SHARE_WRITE : 0),
                             directory ? FILE_FLAG_BACKUP_SEMANTICS : 0);
        if (handle == INVALID_HANDLE_VALUE) {
            refused = GetLastError() == ERROR_FILE_NOT_FOUND ? "nothing there" : "cannot be opened";
        } else if (!GetFileInformationByHandle(handle, &info) ||
                   (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            refused = "a link (a reparse point)";
        } else if (directory != ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) ||
                   (!directory && GetFileType(handle) != FILE_TYPE_DISK)) {
            refused = directory ? "not a folder" : "not a regular file";
        }
        if (!refused.empty() && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            handle = INVALID_HANDLE_VALUE;
        }
    }
    // Closed only once the last name has been opened, since the path it went through is fixed only
    // as long as these handles are held.
    close_all(held);
    return handle;
}

#endif

#ifdef CHECKER_OPENS_ARCHIVES

// A name as UTF-8: as it is where it is UTF-8 already, else each byte past
// ASCII read as code page 437, in which zips made on Windows name their
// entries without saying so.
std::string as_utf8(std::string_view name)
{
    // A name that is valid UTF-8 is taken as such and never converted twice; one stray byte sends
    // the whole name through the table.
    if (is_utf8(name)) {
        return std::string(name);
    }
    // Indexed by the byte less 0x80: byte 0x80 takes entry 0 and byte 0xFF entry 127, so the 128
    // entries cover each byte past ASCII and no lookup leaves the table.
    static constexpr char16_t cp437[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
        0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
        0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
        0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
        0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
        0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
        0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
        0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
        0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    std::string utf8;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        append_utf8(utf8, byte < 0x80 ? char32_t{byte} : char32_t{cp437[byte - 0x80]});
    }
    return utf8;
}

#endif

// An archive's entry: none refers to another, so two are told apart by
// the archive's id and their index; the id's top bit keeps them apart
// from a disk's files.
constexpr std::uint64_t archive_device = std::uint64_t{1} << 63;
// The next archive's id. It is atomic, so two archives opened at the same time on two threads
// still get different ids.
std::atomic<std::uint64_t> archives_opened{0};
// What students' archives keep in memory, all of them together, and how
// much they may: each is bounded alone, and a class of thirty at their
// bounds would take gigabytes.
std::atomic<std::uint64_t> students_archives_kept{0};
// In bytes, 1 GiB unless Door::hold_students_archives_to sets another. unpack compares the common
// total with it for each file it keeps.
std::atomic<std::uint64_t> students_archives_bound{std::uint64_t{1} << 30};

// `relative` below the folder `within` of an archive, as a path of it;
// false where a ".." would take it out.
bool path_in_archive(std::string_view within, std::string_view relative, std::string& path)
{
    // Starts from the door's own place, so `within` "hw1" and `relative` "src/./a.c" give
    // "hw1/src/a.c". Any ".." is refused, also one that would stay inside, and `path` is then left
    // half built and must not be used.
    path = within;
    for (const std::string& name : names_of(relative)) {
        if (name == "..") {
            return false;
        }
        path = joined(path, name);
    }
    return true;
}

} // namespace

// What an archive holds once it is unpacked. unpack fills it through place and misplace; after
// that it is shared as const by the doors made from it and is only read.
struct ArchiveContents {
    struct Item {
        bool directory = false;
        bool link = false;
        // Empty for a file or folder that can be used; otherwise the reason, and then the item has
        // no bytes.
        std::string refused;
        std::shared_ptr<const std::string> bytes; // a file's, where it was kept
        std::uint64_t index = 0;
    };
    std::uint64_t id = archives_opened++;
    // Gives each item its index in the order they are made, folders only implied by a path
    // included. An index is thus unique within the archive, which open_file relies on for its file
    // numbers.
    std::uint64_t items_made = 0;
    std::uint64_t counted = 0; // of students_archives_kept, this archive's
    ArchiveContents() = default;
    // Not copied: two copies would each subtract the same `counted` from the common total when
    // they go.
    ArchiveContents(const ArchiveContents&) = delete;
    ArchiveContents& operator=(const ArchiveContents&) = delete;
    // Gives back what this archive added to the common total, also when unpack gives up halfway
    // and drops it.
    ~ArchiveContents() { students_archives_kept -= counted; }
    // By path, "/" between its names; the folders that the paths imply too.
    std::map<std::string, Item, std::less<>> items;
    // Entries that no folder of the archive holds (named outside it, or
    // inside a file of it): listed at its top, each refused.
    std::vector<Door::Entry> misplaced;

    const Item* find(const std::string& path) const
    {
        // The path has to be spelled as `place` writes it, with no "/" at either end. The
        // archive's top has no item, so "" finds nothing; not_a_folder answers for it separately.
        const auto found = items.find(path);
        return found == items.end() ? nullptr : &found->second;
    }

    // The entry `name` (as the archive names it, for what is said) at the
    // path of `names`.
    void place(const std::string& name, const std::vector<std::string>& names, Item item)
    {
        // Makes the folders on the way before the entry itself: "a/b/c.c" makes "a" and "a/b"
        // where they are missing, then the file. `names` must hold at least one name, since back()
        // is taken; unpack sends an entry without names elsewhere.
        std::string path;
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            path = joined(path, names[i]);
            const auto [folder, made] = items.try_emplace(path);
            if (made) {
                folder->second.directory = true;
                folder->second.index = items_made++;
            } else if (!folder->second.directory) {
                misplace(name, item, "inside a file of the same name in the archive");
                return;
            }
        }
        path = joined(path, names.back());
        // Read before the move below, which may take the item away.
        const bool directory = item.directory;
        // try_emplace leaves its argument untouched when the key is already there, which is why
        // `item` can still be given to misplace below.
        const auto [placed, made] = items.try_emplace(path, std::move(item));
        if (made) {
            // A folder named again, or named after a file in it has already implied it, is let
            // pass without a word. Any other second entry is listed as refused, and the first one
            // keeps its place and its bytes.
            placed->second.index = items_made++;
        } else if (!(directory && placed->second.directory)) {
            misplace(name, item, "a second entry of this name in the archive: the first is taken");
        }
    }

    void misplace(const std::string& name, const Item& item, std::string why)
    {
        misplaced.push_back({.name = name, .directory = item.directory, .link = item.link, .refused = std::move(why)});
    }
};

namespace {

// Why `path` is no folder of the archive; "" where it is one.
std::string not_a_folder(const ArchiveContents& contents, const std::string& path)
{
    // The archive's top is a folder even with no entry for it.
    if (path.empty()) {
        return "";
    }
    // A refusal is told ahead of the kind, so that a link is said to be a link and not merely "not
    // a folder".
    const ArchiveContents::Item* item = contents.find(path);
    return item == nullptr            ? "nothing there"
           : !item->refused.empty()   ? item->refused
           : !item->directory         ? "not a folder"
                                      : "";
}

#ifdef CHECKER_OPENS_ARCHIVES

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Whether libarchive reads a compression itself: where it was built
// without it, it would start an outside program on the student's bytes.
bool reads_itself(int (*support)(archive*))
{
    // Tried on a reader of its own, thrown away at once, since support once added to a reader
    // stays with it. libarchive answers ARCHIVE_WARN, not ARCHIVE_OK, where it would use an
    // outside program.
    const ArchiveReader probe(archive_read_new(), &archive_read_free);
    return support(probe.get()) == ARCHIVE_OK;
}

// A reader of the formats that hand-ins come in.
ArchiveReader new_reader()
{
    // Static, so the three probes run once in the process, at the first archive. The language
    // makes that first run exclusive when several threads arrive together.
    static const bool gzip = reads_itself(archive_read_support_filter_gzip);
    static const bool bzip2 = reads_itself(archive_read_support_filter_bzip2);
    static const bool xz = reads_itself(archive_read_support_filter_xz);
    ArchiveReader reader(archive_read_new(), &archive_read_free);
    archive* const a = reader.get();
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_tar(a);
    if (gzip) {
        archive_read_support_filter_gzip(a);
    }
    if (bzip2) {
        archive_read_support_filter_bzip2(a);
    }
    if (xz) {
        archive_read_support_filter_xz(a);
    }
    return reader;
}

std::string damaged(archive* reader)
{
    // The library may have no words for an error, and those it has may quote bytes that are not
    // UTF-8, so both cases are settled here.
    const char* words = archive_error_string(reader);
    return "cannot be read as an archive: " + as_utf8(words != nullptr ? words : "damaged");
}

std::string name_of(archive_entry* entry)
{
    // The library's UTF-8 form comes first. The raw bytes are the fallback where it has none or
    // gives something that is not UTF-8, and as_utf8 then makes text of them.
    const char* utf8 = archive_entry_pathname_utf8(entry);
    if (utf8 != nullptr && is_utf8(utf8)) {
        return utf8;
    }
    const char* raw = archive_entry_pathname(entry);
    return as_utf8(raw != nullptr ? raw : "");
}

// Why an entry named `name` has no place in the archive's folder; its
// names in `names` where it has.
std::string outside(std::string name, std::vector<std::string>& names)
{
    // Works on its own copy, so the caller still has the name as the archive wrote it for its
    // messages. "src\a.c" becomes the names src and a.c, while "C:\work\a.c" becomes "C:/work/a.c"
    // and is refused for its drive.
    std::replace(name.begin(), name.end(), '\\', '/');
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (name.starts_with('/') || drive) {
        return "named outside the archive's folder (from the top of a disk)";
    }
    // Also filled when a ".." makes the name refused, so a caller uses the names only after an
    // empty answer. A name such as "./" gives an empty answer and no names.
    names = names_of(name);
    if (std::find(names.begin(), names.end(), "..") != names.end()) {
        return "named outside the archive's folder (with \"..\")";
    }
    return "";
}

// An entry's kind: a folder, a file, or why it is not read.
ArchiveContents::Item kind_of(archive_entry* entry)
{
    ArchiveContents::Item item;
    const auto type = archive_entry_filetype(entry);
    // Asked before the type: a hard link's entry can bear the type of a regular file, and would
    // otherwise pass for an empty one.
    if (archive_entry_symlink(entry) != nullptr || archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK) {
        item.link = true;
        item.refused = "a link in the archive: not followed";
    } else if (type == AE_IFDIR) {
        item.directory = true;
    } else if (type == AE_IFIFO) {
        item.refused = "not a regular file: a FIFO";
    } else if (type == AE_IFSOCK) {
        item.refused = "not a regular file: a socket";
    } else if (type == AE_IFCHR || type == AE_IFBLK) {
        item.refused = "not a regular file: a device";
    } else if (type != AE_IFREG && type != 0) { // a format without kinds gives 0: its data is a file's
        item.refused = "not a regular file: of no kind known";
    } else if (archive_entry_is_encrypted(entry)) {
        item.refused = "encrypted: it cannot be read without its password";
    }
    return item;
}

// While it lives, this thread's characters are UTF-8's: libarchive gives
// an entry's name converted to the locale's charset, and no name at all
// where the name, in UTF-8 as a zip of today's tools marks it, has no form
// there, as in the C locale of a service or of CI.
class Utf8Names {
public:
    Utf8Names() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr))
    {
        // newlocale gives null where the system has no such locale. The thread then keeps its own,
        // and name_of's fallback deals with names that cannot be converted.
        if (utf8_ != nullptr) {
            // uselocale changes this thread alone, unlike setlocale, so other threads keep theirs.
            before_ = uselocale(utf8_);
        }
    }
    ~Utf8Names()
    {
        if (utf8_ != nullptr) {
            // The old locale is put back first, since a locale must not be freed while a thread
            // still uses it.
            uselocale(before_);
            freelocale(utf8_);
        }
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t utf8_;
    locale_t before_ = nullptr;
};

// The entries of what `reader` has open, read once within `bounds`: null,
// and `refused` said, where it cannot be read or goes past its bounds.
// Every byte of an entry's data is read and counted, even where it is not
// kept, since libarchive's skipping would unpack it uncounted.
std::shared_ptr<const ArchiveContents> unpack(archive* reader, const Door::ArchiveBounds& bounds,
                                              std::string& refused)
{
    // Must live until the function returns, because names are converted entry by entry throughout
    // the loop.
    const Utf8Names names_in_utf8;
    // Every early return drops this, and its destructor gives back whatever the archive had added
    // to the students' total.
    auto contents = std::make_shared<ArchiveContents>();
    std::uint64_t entries = 0;
    std::uint64_t unpacked = 0;
    std::vector<char> chunk(std::size_t{1} << 16);
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader, &entry);
        // The one way to success: an archive counts only when it was read to its end, so no caller
        // gets part of one.
        if (status == ARCHIVE_EOF) {
            return contents;
        }
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) { // ARCHIVE_RETRY too: a header that is damaged
            refused = damaged(reader);
            return nullptr;
        }
        // Links, folders and refused entries count too. With a bound of 1000 the 1000th entry is
        // still read, and the 1001st refuses the whole archive.
        if (++entries > bounds.entries) {
            refused = "more than " + std::to_string(bounds.entries) + " entries";
            return nullptr;
        }
        const std::string name = name_of(entry);
        ArchiveContents::Item item = kind_of(entry);
        std::vector<std::string> names;
        const std::string misplaced = outside(name, names);
        // Decided before the data is read, as only such an entry's bytes are kept. A socket's or a
        // device's data still goes through the loop, to be counted.
        const bool file = !item.directory && !item.link && item.refused.empty();
        std::string kept;
        bool past_bound = false;
        while (!item.link && !archive_entry_is_encrypted(entry)) {
            const la_ssize_t got = archive_read_data(reader, chunk.data(), chunk.size());
            if (got == 0) {
                break;
            }
            if (got < 0) {
                // A fatal error leaves the reader unusable and ends the archive. After a lesser
                // one the next header can still be read, so only this entry is refused and what
                // was gathered of it is dropped.
                if (got == ARCHIVE_FATAL) {
                    refused = damaged(reader);
                    return nullptr;
                }
                const char* words = archive_error_string(reader);
                item.refused = "cannot be unpacked: " + as_utf8(words != nullptr ? words : "damaged");
                break;
            }
            // The sum over all entries, compared after each chunk of at most 64 KiB, so an archive
            // that unpacks to far more than its own size is stopped at most one chunk past the
            // bound.
            unpacked += static_cast<std::uint64_t>(got);
            if (unpacked > bounds.unpacked_bytes) {
                refused = "more than " + harness::amount(static_cast<std::size_t>(bounds.unpacked_bytes)) +
                          " unpacked";
                return nullptr;
            }
            // Once past, it stays past. With a bound of 100,000, a file of 140,000 comes as
            // 65,536, 65,536 and 8,928 bytes: the first is kept and the second would make 131,072.
            // The third alone would fit again, at 74,464, and without the memory of the second
            // would be joined on with a gap before it.
            past_bound = past_bound || kept.size() + static_cast<std::size_t>(got) > bounds.entry_bytes;
            if (file && !past_bound) {
                kept.append(chunk.data(), static_cast<std::size_t>(got));
            }
        }
        if (file && past_bound && item.refused.empty()) {
            item.refused = larger_than(bounds.entry_bytes) + " unpacked";
        }
        // Only archives read under bounds marked with_students share the common total; others are
        // held to their own bounds alone.
        if (file && item.refused.empty() && bounds.with_students) {
            contents->counted += kept.size();
            // fetch_add gives the total before, so adding the size gives the total after. Adding
            // first and comparing then means two threads cannot both take the last free space.
            // With 1,000 MiB kept and a bound of 1,024, a file of 30 makes 1,030: the 30 are taken
            // back here, and the destructor gives back the rest of this archive's.
            if (students_archives_kept.fetch_add(kept.size()) + kept.size() > students_archives_bound) {
                students_archives_kept -= kept.size();
                // Lowered along with the total, or the destructor would subtract this file a
                // second time.
                contents->counted -= kept.size();
                refused = "the students' archives of this check hold more than " +
                          harness::amount(static_cast<std::size_t>(students_archives_bound.load())) +
                          " together: unpack this one";
                return nullptr;
            }
        }
        // Asked again, since the data loop or the size check may have refused the entry since
        // `file` was set.
        if (file && item.refused.empty()) {
            kept.shrink_to_fit(); // what it grew by is not held for as long as the archive is
            item.bytes = std::make_shared<const std::string>(std::move(kept));
        }
        // The outside name is looked at first, because after such an answer `names` may be empty
        // or hold a "..".
        if (!misplaced.empty()) {
            contents->misplace(name, item, misplaced);
        } else if (names.empty()) { // "./": the archive's folder itself, unless it is no folder
            if (!item.directory) {
                contents->misplace(name, item, "an entry without a name");
            }
        } else {
            contents->place(name, names, std::move(item));
        }
    }
}

#endif

} // namespace

void Door::walk_only(bool on)
{
    // Holds for the whole process and from the next lookup on, for doors already open as well.
    walking_only = on;
}

void Door::hold_students_archives_to(std::uint64_t bytes)
{
    // Looked at when a file is next counted. Archives already unpacked stay in memory even if they
    // are past a lowered bound.
    students_archives_bound = bytes;
}

// The handle passes to the new file and the old one is left with none, so it is closed once. The
// place in the bytes comes along, so reading goes on where it was.
Door::File::File(File&& other) noexcept
    : size(other.size), device(other.device), inode(other.inode), refused(std::move(other.refused)),
      bytes_(std::move(other.bytes_)), at_(other.at_)
{
#ifdef _WIN32
    held_ = std::exchange(other.held_, nullptr);
#else
    held_ = std::exchange(other.held_, -1);
#endif
}

Door::File& Door::File::operator=(File&& other) noexcept
{
    // Takes the other file into a temporary and swaps, so what this file held before is closed
    // when `moved` goes. Assigning a file to itself also works: its state goes out and comes back.
    File moved(std::move(other));
    std::swap(size, moved.size);
    std::swap(device, moved.device);
    std::swap(inode, moved.inode);
    std::swap(refused, moved.refused);
    std::swap(bytes_, moved.bytes_);
    std::swap(at_, moved.at_);
#ifdef _WIN32
    std::swap(held_, moved.held_);
#else
    std::swap(held_, moved.held_);
#endif
    return *this;
}

Door::File::~File()
{
    close_held(held_);
}

// Up to `bytes` bytes from where the last call ended, fewer at the end. Of a file of 10 bytes,
// start(4) gives 4, a following start(100) gives 6, and the next gives none. The position is never
// set back.
std::string Door::File::start(std::size_t bytes)
{
    if (bytes_ != nullptr) {
        const std::size_t now = std::min(bytes, bytes_->size() - at_);
        std::string read = bytes_->substr(at_, now);
        at_ += now;
        return read;
    }
    std::string read(bytes, '\0');
    std::size_t got = 0;
    while (got < bytes) {
#ifdef _WIN32
        // ReadFile counts in a DWORD, narrower than size_t on 64-bit systems, so each call asks
        // for 1 MiB at most and the loop gathers the rest.
        DWORD now = 0;
        if (held_ == nullptr ||
            !ReadFile(held_, read.data() + got, static_cast<DWORD>(std::min<std::size_t>(bytes - got, 1 << 20)), &now,
                      nullptr) ||
            now == 0) {
            break;
        }
#else
        // One read may give fewer bytes than asked for, hence the loop. A file without a
        // descriptor reads as empty.
        const ssize_t now = held_ < 0 ? 0 : ::read(held_, read.data() + got, bytes - got);
        if (now < 0 && errno == EINTR) {
            continue;
        }
        if (now <= 0) {
            break;
        }
#endif
        got += static_cast<std::size_t>(now);
    }
    read.resize(got);
    return read;
}

// All that is left of the file, from where start ended, or nothing and `refused` set. With a bound
// of 10 it asks for 11 bytes: 10 are given back, 11 refuse the file. Capping the bound at SIZE_MAX
// - 1 keeps the added byte from wrapping round to 0.
std::string Door::File::read(std::uint64_t bound)
{
    if (!refused.empty()) {
        return {};
    }
    // One byte past the bound tells a file that says less than it holds.
    std::string bytes = start(static_cast<std::size_t>(std::min<std::uint64_t>(bound, SIZE_MAX - 1)) + 1);
    if (bytes.size() > bound) {
        refused = larger_than(bound);
        return {};
    }
    return bytes;
}

Door::~Door()
{
    close_held(held_);
}

// The starting folder is named by the caller and not by a hand-in, so on Linux a link in its own
// path is followed; the limits hold for what is looked up below it. Failure is thrown, as there is
// no door yet to report through.
std::shared_ptr<const Door> Door::open(const fs::path& folder)
{
    std::shared_ptr<Door> door(new Door());
#ifdef _WIN32
    // Made absolute, so that a later change of the working directory does not move the door.
    door->path_ = fs::absolute(folder);
    const HANDLE handle = open_handle(door->path_, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION info{};
    // Handed to the door before the checks, so that its destructor closes the handle when the
    // throw below unwinds.
    if (handle != INVALID_HANDLE_VALUE) {
        door->held_ = handle;
    }
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        throw std::runtime_error("cannot open the folder " + folder.string());
    }
#else
    // From here on the door is this descriptor and not a path: if the folder is renamed, lookups
    // still go to the same one.
    door->held_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (door->held_ < 0) {
        throw std::runtime_error("cannot open the folder " + folder.string() + ": " + std::strerror(errno));
    }
#endif
    return door;
}

// A door onto a folder below this one, and the new limit for what is looked up through it: a link
// in it that leads to a sibling folder, still within this door, leads out of the new one and is
// refused.
std::shared_ptr<const Door> Door::folder(std::string_view relative, std::string& refused) const
{
    std::shared_ptr<Door> door(new Door());
    if (archived_ != nullptr) {
        std::string path;
        refused = path_in_archive(within_, relative, path) ? not_a_folder(*archived_, path) : std::string(link_out);
        if (!refused.empty()) {
            return nullptr;
        }
        // The contents are shared and not copied, so the new door keeps them alive after this one
        // has gone.
        door->archived_ = archived_;
        door->within_ = path;
        return door;
    }
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION info{};
    const HANDLE handle = open_below(path_, relative, FILE_READ_ATTRIBUTES, true, info, refused);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    door->held_ = handle;
    door->path_ = path_;
    for (const std::string& name : names_of(relative)) {
        door->path_ /= fs::path(reinterpret_cast<const char8_t*>(name.c_str()));
    }
#else
    Fd fd = open_below(held_, relative, O_RDONLY | O_DIRECTORY, refused);
    if (fd.get() < 0) {
        return nullptr;
    }
    // release passes the descriptor to the door; otherwise the Fd would close it on return.
    door->held_ = fd.release();
#endif
    return door;
}

Door::Listing Door::list(std::string_view relative) const
{
    Listing listing;
    if (archived_ != nullptr) {
        std::string folder;
        if (!path_in_archive(within_, relative, folder)) {
            listing.refused = std::string(link_out);
            return listing;
        }
        listing.refused = not_a_folder(*archived_, folder);
        if (!listing.refused.empty()) {
            return listing;
        }
        // The "/" at its end keeps neighbours out: for the folder "a", the item "a.txt" does not
        // start with "a/".
        const std::string prefix = folder.empty() ? "" : folder + "/";
        // The map is sorted, so the paths with this prefix stand together and the loop can stop at
        // the first without it. Under "a/", "a/b.c" is listed as b.c, and "a/d/e.c" is passed over
        // since a "/" is left in it; the folder "a/d" has an item of its own. At the top the
        // prefix is empty and all items are gone through.
        for (auto it = archived_->items.lower_bound(prefix);
             it != archived_->items.end() && it->first.starts_with(prefix); ++it) {
            const std::string name = it->first.substr(prefix.size());
            if (name.find('/') == std::string::npos) {
                listing.entries.push_back({.name = name,
                                           .directory = it->second.directory,
                                           .link = it->second.link,
                                           .refused = it->second.refused});
            }
        }
        if (folder.empty()) {
            listing.entries.insert(listing.entries.end(), archived_->misplaced.begin(), archived_->misplaced.end());
        }
        // The items come out of the map in order, but the misplaced entries were added behind
        // them.
        std::sort(listing.entries.begin(), listing.entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return listing;
    }
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION info{};
    // Held during the whole search: FindFirstFileW goes by path, and this handle, opened without
    // FILE_SHARE_DELETE, keeps the folder from being swapped for another meanwhile.
    const HANDLE held = open_below(path_, relative, FILE_READ_ATTRIBUTES, true, info, listing.refused);
    if (held == INVALID_HANDLE_VALUE) {
        return listing;
    }
    fs::path folder = path_;
    for (const std::string& name : names_of(relative)) {
        folder /= fs::path(reinterpret_cast<const char8_t*>(name.c_str()));
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder / L"*").c_str(), &found);
    for (bool more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found) != 0) {
        const std::wstring wide = found.cFileName;
        if (wide == L"." || wide == L"..") {
            continue;
        }
        const std::u8string name = fs::path(wide).u8string();
        Entry entry{.name = std::string(name.begin(), name.end()),
                    .directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                    .link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
                    .refused = ""};
        if (entry.link) {
            entry.refused = "a link (a reparse point)";
        }
        listing.entries.push_back(std::move(entry));
    }
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
    }
    CloseHandle(held);
#else
    Fd fd = open_below(held_, relative, O_RDONLY | O_DIRECTORY, listing.refused);
    if (fd.get() < 0) {
        return listing;
    }
    // On success the stream owns the descriptor and closedir closes it, hence the release below.
    // On failure the Fd still owns it and closes it.
    DIR* const folder = ::fdopendir(fd.get());
    if (folder == nullptr) {
        listing.refused = why_not(errno);
        return listing;
    }
    fd.release();
    const int at = ::dirfd(folder);
    while (const dirent* found = ::readdir(folder)) {
        const std::string name = found->d_name;
        struct stat status {};
        // A name that went away between readdir and fstatat is left out. The link itself is looked
        // at here, not its target.
        if (name == "." || name == ".." || ::fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        Entry entry{.name = name, .directory = S_ISDIR(status.st_mode), .link = S_ISLNK(status.st_mode), .refused = ""};
        if (entry.link) {
            struct stat target {};
            // Follows the link only to learn whether a folder is at its end; false where nothing
            // is.
            entry.directory = ::fstatat(at, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
            // Opened just for its refusal and closed at once: it tells in the listing whether the
            // door would follow this link. O_PATH reads nothing, and where the walk is used each
            // link is refused here.
            const Fd followed = open_below(held_, joined(relative, name), O_PATH, entry.refused);
        }
        listing.entries.push_back(std::move(entry));
    }
    ::closedir(folder);
#endif
    // readdir gives names in no set order; sorting by bytes makes the listing the same each time.
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return listing;
}

// The file's size, identity and content, or `refused` set. `device` and `inode` together tell
// whether two names lead to one file, as hard links do.
Door::File Door::open_file(std::string_view relative, std::uint64_t bound) const
{
    File file;
    if (archived_ != nullptr) {
        std::string path;
        const bool inside = path_in_archive(within_, relative, path);
        const ArchiveContents::Item* item = inside ? archived_->find(path) : nullptr;
        // The order matters: item is null for a path that leads out, so `inside` is asked first,
        // then null, before the item is used.
        file.refused = !inside                  ? std::string(link_out)
                       : item == nullptr        ? "nothing there"
                       : !item->refused.empty() ? item->refused
                       : item->directory        ? "not a regular file: a folder"
                       : item->bytes == nullptr ? "not a regular file: of no kind known"
                                                : "";
        if (!file.refused.empty()) {
            return file;
        }
        // The file shares the bytes with the archive, so it can be read after the door has gone.
        file.bytes_ = item->bytes;
        file.size = item->bytes->size();
        file.device = archive_device | archived_->id;
        // One more than the index, so that an archive's file never has the number 0.
        file.inode = item->index + 1;
        if (file.size > bound) {
            file.refused = larger_than(bound);
        }
        return file;
    }
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION info{};
    const HANDLE handle = open_below(path_, relative, GENERIC_READ, false, info, file.refused);
    if (handle == INVALID_HANDLE_VALUE) {
        return file;
    }
    file.held_ = handle;
    // Windows gives size and file number as two halves of 32 bits. The high one is widened before
    // the shift, since shifting a 32-bit value by 32 is undefined: high 1 and low 5 make
    // 4,294,967,301.
    file.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    file.device = info.dwVolumeSerialNumber;
    file.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
#else
    // First without opening it for reading: a device is never opened, a
    // FIFO never waited on. Then for reading, never to wait nor to take a
    // terminal, and checked again: what is read is what was checked.
    struct stat seen {};
    {
        const Fd path = open_below(held_, relative, O_PATH, file.refused);
        if (path.get() < 0) {
            return file;
        }
        if (::fstat(path.get(), &seen) != 0 || !S_ISREG(seen.st_mode)) {
            file.refused = "not a regular file: " + kind_of(seen.st_mode);
            return file;
        }
    }
    Fd fd = open_below(held_, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY, file.refused);
    struct stat status {};
    if (fd.get() < 0) {
        return file;
    }
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        file.refused = "not a regular file: " + kind_of(status.st_mode);
        return file;
    }
    // The two opens look the name up separately and may meet different files. Both numbers are
    // compared, as an inode's is unique only on its own device.
    if (status.st_dev != seen.st_dev || status.st_ino != seen.st_ino) {
        file.refused = "replaced while it was opened";
        return file;
    }
    file.held_ = fd.release();
    file.size = static_cast<std::uint64_t>(status.st_size);
    file.device = static_cast<std::uint64_t>(status.st_dev);
    file.inode = static_cast<std::uint64_t>(status.st_ino);
#endif
    // The file stays open when it is too large: start can still give its beginning, while read
    // gives nothing once `refused` is set.
    if (file.size > bound) {
        file.refused = larger_than(bound);
    }
    return file;
}

Door::Contents Door::read(std::string_view relative, std::uint64_t bound) const
{
    File file = open_file(relative, bound);
    if (!file.refused.empty()) {
        return {"", file.refused};
    }
    // Read first and `refused` copied after, because read itself sets it when the file holds more
    // than its size said at opening.
    std::string bytes = file.read(bound);
    return {std::move(bytes), file.refused};
}

bool Door::is_archive(std::string_view name)
{
    // Lowered by hand for ASCII only, so the answer does not depend on the locale: "HW1.Tar.GZ" is
    // an archive.
    std::string lowered(name);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (const std::string_view extension : {".zip", ".7z", ".rar", ".tar", ".tar.gz", ".tgz", ".tar.bz2", ".tar.xz"}) {
        // Strictly longer, so a file named just ".zip" is none. A plain "notes.gz" is none either,
        // since .gz counts only after .tar.
        if (lowered.size() > extension.size() && lowered.ends_with(extension)) {
            return true;
        }
    }
    return false;
}

bool Door::opens_archives()
{
#ifdef CHECKER_OPENS_ARCHIVES
    return true;
#else
    return false;
#endif
}

#ifdef CHECKER_OPENS_ARCHIVES

std::shared_ptr<const Door> Door::archive(std::string_view relative, std::string& refused) const
{
    // The packed file is read whole and within its bound before the library sees a byte of it.
    const Contents contents = read(relative, students_archive.file_bytes);
    if (!contents.refused.empty()) {
        refused = contents.refused;
        return nullptr;
    }
    ArchiveReader reader = new_reader();
    // The library reads straight from this memory without copying it, so `contents` has to outlive
    // the reader; being declared first, it is destroyed last.
    if (archive_read_open_memory(reader.get(), contents.bytes.data(), contents.bytes.size()) != ARCHIVE_OK) {
        refused = damaged(reader.get());
        return nullptr;
    }
    std::shared_ptr<const ArchiveContents> archived = unpack(reader.get(), students_archive, refused);
    if (archived == nullptr) {
        return nullptr;
    }
    std::shared_ptr<Door> door(new Door());
    // `within_` stays empty, so the door stands at the archive's top. unpack has copied what is
    // kept, and neither the reader nor the packed bytes are needed any more.
    door->archived_ = std::move(archived);
    return door;
}

// For the class's archive, under class_archive's bounds. It is read from the disk in blocks and
// not held in memory whole, and its failures are thrown.
std::shared_ptr<const Door> Door::open_archive(const fs::path& file)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        throw std::runtime_error("cannot open the archive " + file.string() + ": not a file");
    }
    const std::uintmax_t size = fs::file_size(file, error);
    // The error is asked first, since file_size gives the largest number there is when it fails,
    // which would be told as a size.
    if (error || size > class_archive.file_bytes) {
        throw std::runtime_error("cannot open the archive " + file.string() + ": " +
                                 (error ? error.message() : larger_than(class_archive.file_bytes)));
    }
    ArchiveReader reader = new_reader();
    constexpr std::size_t block = std::size_t{1} << 16;
#ifdef _WIN32
    const int opened = archive_read_open_filename_w(reader.get(), file.c_str(), block);
#else
    const int opened = archive_read_open_filename(reader.get(), file.c_str(), block);
#endif
    std::string refused;
    std::shared_ptr<const ArchiveContents> archived =
        opened == ARCHIVE_OK ? unpack(reader.get(), class_archive, refused) : nullptr;
    if (archived == nullptr) {
        // `refused` has words only if unpack ran. If the opening failed, the reason is still in
        // the reader, which lives until the function ends.
        throw std::runtime_error(file.string() + ": " + (opened == ARCHIVE_OK ? refused : damaged(reader.get())));
    }
    std::shared_ptr<Door> door(new Door());
    door->archived_ = std::move(archived);
    return door;
}

#else

// Without the library no door comes to hold an archive, so the archive branches of the other
// methods are not taken. The two functions keep their signatures and their ways of failing, one by
// `refused` and null, the other by a throw, so callers are the same in both builds.
std::shared_ptr<const Door> Door::archive(std::string_view, std::string& refused) const
{
    refused = "an archive: this build of check-hand-ins opens none (unpack it)";
    return nullptr;
}

std::shared_ptr<const Door> Door::open_archive(const fs::path& file)
{
    throw std::runtime_error(file.string() + ": an archive, which this build of check-hand-ins does not open (unpack it)");
}

#endif

} // namespace check
