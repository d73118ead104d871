// The one way a check reads a student's folder. A hand-in's files, links
// and names are the student's: a link may lead to the teacher's secrets,
// a "file" may be a FIFO that never answers, /proc's endless files or a
// sparse file of gigabytes, and a file may be swapped for a link between
// the moment it is checked and the moment it is read. So a folder is
// opened once, and everything below it is opened relative to it, with the
// kernel refusing any way out of it (openat2's RESOLVE_BENEATH; where the
// kernel has no openat2, a walk that follows no link at all); only regular
// files are read, each through the descriptor that was checked, at most
// its bound and one byte more. What is read is the copy that the check
// uses from then on: no path of the student's is opened again for it.
// A refusal is a reason in words for the student, never an exception.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace check {

struct ArchiveContents; // an archive's entries, read once into memory

class Door {
public:
    // What a door or a file of it holds open: a handle on Windows, a
    // descriptor elsewhere.
#ifdef _WIN32
    using Held = void*;
    static constexpr Held nothing_held = nullptr;
#else
    using Held = int;
    static constexpr Held nothing_held = -1;
#endif

public:
    // Why a link is refused where it leads out of the folder: the intake
    // may say more (into which classmate's folder).
    static constexpr std::string_view link_out = "a link out of your folder";

    // `folder`, opened once as it is (a link to it followed: it is the
    // teacher's choice). Throws std::runtime_error if it is no folder.
    static std::shared_ptr<const Door> open(const std::filesystem::path& folder);

    // A folder below this one (`relative`, "/" between its names), opened
    // through this door and then a door of its own: a student's folder in
    // a class's. Null, and `refused` said, if it cannot be.
    std::shared_ptr<const Door> folder(std::string_view relative, std::string& refused) const;

    struct Entry {
        std::string name;
        bool directory = false; // where a link leads: told by a stat, which reads nothing there
        bool link = false;
        std::string refused;    // a link that the door would not follow: why
    };
    struct Listing {
        std::vector<Entry> entries; // sorted by name
        std::string refused;
    };
    // The entries of the folder `relative` ("" for this one).
    Listing list(std::string_view relative) const;

    // A regular file below the folder, opened and checked, not yet read.
    class File {
    public:
        File() = default;
        File(File&&) noexcept;
        File& operator=(File&&) noexcept;
        ~File();
        std::uint64_t size = 0;   // as the file says: /proc's say 0
        std::uint64_t device = 0; // with `inode`, which file it is
        std::uint64_t inode = 0;
        std::string refused;      // why it was not opened; then nothing else holds

        // Its bytes, read through the descriptor that was checked: at most
        // `bound`, else none and `refused` says so.
        std::string read(std::uint64_t bound);
        // Its first `bytes` bytes at most.
        std::string start(std::size_t bytes);

    private:
        friend class Door;
        Held held_ = nothing_held;
        // An archive's entry holds its bytes instead, read from `at_` on.
        std::shared_ptr<const std::string> bytes_;
        std::size_t at_ = 0;
    };
    // Opens `relative` if it is a regular file inside the folder of at
    // most `bound` bytes as it says; else `refused` says why not.
    File open_file(std::string_view relative, std::uint64_t bound = UINT64_MAX) const;

    // Opens and reads at once: the bytes, or none and why not.
    struct Contents {
        std::string bytes;
        std::string refused;
    };
    Contents read(std::string_view relative, std::uint64_t bound) const;

    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;
    ~Door();

    // Whether a file's name is an archive's that a door opens as a folder
    // (".zip", ".7z", ".rar", ".tar" and its compressed forms), and
    // whether this build opens archives at all.
    static bool is_archive(std::string_view name);
    static bool opens_archives();

    // How much of an archive is read: at most `file_bytes` of the archive
    // itself, `entries` entries, `entry_bytes` of each entry unpacked (an
    // entry past it is refused) and `unpacked_bytes` unpacked in all (an
    // archive past it is refused whole, so that a small archive that
    // unpacks to gigabytes ends soon, having kept little).
    struct ArchiveBounds {
        std::uint64_t file_bytes;
        std::uint64_t entries;
        std::uint64_t entry_bytes;
        std::uint64_t unpacked_bytes;
        bool with_students; // what it keeps counted with every student's archive open, held to 1 GiB together
    };
    static constexpr ArchiveBounds students_archive{std::uint64_t{64} << 20, 10'000, std::uint64_t{16} << 20,
                                                    std::uint64_t{256} << 20, true};
    // A class's download, whose entries are students' folders and archives.
    static constexpr ArchiveBounds class_archive{std::uint64_t{2} << 30, 100'000, std::uint64_t{64} << 20,
                                                 std::uint64_t{2} << 30, false};

    // An archive below this folder (`relative`), read once through this
    // door, at most its bound, and opened as a folder of its own: every
    // entry of it held in memory, their count and size bounded, none
    // outside it, no link of it followed. Null, and `refused` said, if it
    // cannot be.
    std::shared_ptr<const Door> archive(std::string_view relative, std::string& refused) const;

    // The teacher's own archive (a learning platform's whole download),
    // opened as a folder, with a class's bounds. Throws
    // std::runtime_error, in words, if it cannot be.
    static std::shared_ptr<const Door> open_archive(const std::filesystem::path& file);

    // Where the kernel has no openat2, the walk that takes its place; a
    // test takes it on purpose, to see it refuse the same.
    static void walk_only(bool on);

    // What all students' archives open at once may keep in memory
    // together (1 GiB); a test sets less, to see the next one refused.
    static void hold_students_archives_to(std::uint64_t bytes);

private:
    Door() = default;
#ifdef _WIN32
    std::filesystem::path path_;
#endif
    Held held_ = nothing_held; // the folder held open, so that it is not renamed away
    // Where the door opens an archive: its entries, read once, and the
    // folder of it that this door opens ("" for its top).
    std::shared_ptr<const ArchiveContents> archived_;
    std::string within_;
};

} // namespace check
