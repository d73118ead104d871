// The folder that a check writes its results into, and the only way it
// writes there. Whoever else can write in it (a student whose folder it
// was, another user of a shared /tmp) may have left a link where a result
// goes: a link is never followed, neither as the folder, nor as a folder
// below it, nor as a file, and each file is written afresh (what stood at
// its name removed, then the file made anew, exclusively), never through
// what stood there.
#pragma once

#include <filesystem>
#include <string_view>

namespace check {

class ResultsFolder {
public:
    // Makes `root` where it is missing (its parents too); throws if it is
    // a link, or no folder.
    explicit ResultsFolder(std::filesystem::path root);

    // Writes `text` as the file `relative` ("summary.txt",
    // "students/alice/feedback.txt"), making the folders on its way; throws
    // if one of them is a link or no folder, or the file cannot be written.
    void write(const std::filesystem::path& relative, std::string_view text) const;

    // Removes the folder `relative` with all it holds, a link in it removed
    // as a link; nothing if it is missing.
    void remove(const std::filesystem::path& relative) const;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// Whether `inner` is `outer` or lies inside it, once both are resolved as
// far as they exist (links followed, "." and ".." taken away).
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

} // namespace check
