#include "door.hpp"

#include "descriptor.hpp"

#include "harness/program_run.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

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

std::atomic<bool> walking_only{false};

// The names of a relative path; none is "..", which a walk would take out.
std::vector<std::string> names_of(std::string_view relative)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= relative.size()) {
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

#ifndef _WIN32

std::string joined(std::string_view folder, std::string_view name)
{
    return folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
}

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
    const std::vector<std::string> names = names_of(relative);
    if (std::find(names.begin(), names.end(), "..") != names.end()) {
        refused = std::string(Door::link_out);
        return Fd();
    }
    Fd held;
    int at = folder;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        Fd next(::openat(at, names[i].c_str(),
                         (last ? flags : O_PATH | O_DIRECTORY | O_CLOEXEC) | O_NOFOLLOW));
        struct stat status {};
        if (next.get() < 0) {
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
        held = std::move(next);
        at = held.get();
    }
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
    flags |= O_CLOEXEC;
    if (!walking_only) {
        const std::string path = relative.empty() ? std::string(".") : std::string(relative);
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
    fs::path at = folder;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        at /= fs::path(reinterpret_cast<const char8_t*>(names[i].c_str()));
        const HANDLE handle = open_handle(at, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          FILE_FLAG_BACKUP_SEMANTICS);
        BY_HANDLE_FILE_INFORMATION info{};
        if (handle == INVALID_HANDLE_VALUE) {
            refused = "cannot be opened";
            return false;
        }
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
    close_all(held);
    return handle;
}

#endif

} // namespace

void Door::walk_only(bool on)
{
    walking_only = on;
}

Door::File::File(File&& other) noexcept
    : size(other.size), device(other.device), inode(other.inode), refused(std::move(other.refused))
{
#ifdef _WIN32
    held_ = std::exchange(other.held_, nullptr);
#else
    held_ = std::exchange(other.held_, -1);
#endif
}

Door::File& Door::File::operator=(File&& other) noexcept
{
    File moved(std::move(other));
    std::swap(size, moved.size);
    std::swap(device, moved.device);
    std::swap(inode, moved.inode);
    std::swap(refused, moved.refused);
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

std::string Door::File::start(std::size_t bytes)
{
    std::string read(bytes, '\0');
    std::size_t got = 0;
    while (got < bytes) {
#ifdef _WIN32
        DWORD now = 0;
        if (held_ == nullptr ||
            !ReadFile(held_, read.data() + got, static_cast<DWORD>(std::min<std::size_t>(bytes - got, 1 << 20)), &now,
                      nullptr) ||
            now == 0) {
            break;
        }
#else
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

std::shared_ptr<const Door> Door::open(const fs::path& folder)
{
    std::shared_ptr<Door> door(new Door());
#ifdef _WIN32
    door->path_ = fs::absolute(folder);
    const HANDLE handle = open_handle(door->path_, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle != INVALID_HANDLE_VALUE) {
        door->held_ = handle;
    }
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        throw std::runtime_error("cannot open the folder " + folder.string());
    }
#else
    door->held_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (door->held_ < 0) {
        throw std::runtime_error("cannot open the folder " + folder.string() + ": " + std::strerror(errno));
    }
#endif
    return door;
}

std::shared_ptr<const Door> Door::folder(std::string_view relative, std::string& refused) const
{
    std::shared_ptr<Door> door(new Door());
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
    door->held_ = fd.release();
#endif
    return door;
}

Door::Listing Door::list(std::string_view relative) const
{
    Listing listing;
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION info{};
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
        if (name == "." || name == ".." || ::fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        Entry entry{.name = name, .directory = S_ISDIR(status.st_mode), .link = S_ISLNK(status.st_mode), .refused = ""};
        if (entry.link) {
            struct stat target {};
            entry.directory = ::fstatat(at, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
            const Fd followed = open_below(held_, joined(relative, name), O_PATH, entry.refused);
        }
        listing.entries.push_back(std::move(entry));
    }
    ::closedir(folder);
#endif
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return listing;
}

Door::File Door::open_file(std::string_view relative, std::uint64_t bound) const
{
    File file;
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION info{};
    const HANDLE handle = open_below(path_, relative, GENERIC_READ, false, info, file.refused);
    if (handle == INVALID_HANDLE_VALUE) {
        return file;
    }
    file.held_ = handle;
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
    if (status.st_dev != seen.st_dev || status.st_ino != seen.st_ino) {
        file.refused = "replaced while it was opened";
        return file;
    }
    file.held_ = fd.release();
    file.size = static_cast<std::uint64_t>(status.st_size);
    file.device = static_cast<std::uint64_t>(status.st_dev);
    file.inode = static_cast<std::uint64_t>(status.st_ino);
#endif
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
    std::string bytes = file.read(bound);
    return {std::move(bytes), file.refused};
}

bool Door::is_archive(std::string_view name)
{
    std::string lowered(name);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (const std::string_view extension : {".zip", ".7z", ".rar", ".tar", ".tar.gz", ".tgz", ".tar.bz2", ".tar.xz"}) {
        if (lowered.size() > extension.size() && lowered.ends_with(extension)) {
            return true;
        }
    }
    return false;
}

bool Door::opens_archives()
{
    return false;
}

std::shared_ptr<const Door> Door::archive(std::string_view, std::string& refused) const
{
    refused = "an archive: this build of check-hand-ins opens none (unpack it)";
    return nullptr;
}

std::shared_ptr<const Door> Door::open_archive(const fs::path& file)
{
    throw std::runtime_error(file.string() + ": an archive, which this build of check-hand-ins does not open (unpack it)");
}

} // namespace check
