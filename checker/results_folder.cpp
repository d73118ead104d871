#include "results_folder.hpp"

#include "descriptor.hpp"
#include "text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace check {
namespace {

namespace fs = std::filesystem;

std::runtime_error refused(const fs::path& path, const std::string& why)
{
    return std::runtime_error("cannot write the results at " + utf8(path) + ": " + why);
}

#ifndef _WIN32
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

} // namespace

ResultsFolder::ResultsFolder(fs::path root) : root_(std::move(root))
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(root_, error);
    if (fs::is_symlink(status)) {
        throw refused(root_, "it is a link, which is not followed");
    }
    if (!fs::exists(status)) {
        fs::create_directories(root_);
    } else if (!fs::is_directory(status)) {
        throw refused(root_, "it is no folder");
    }
}

void ResultsFolder::write(const fs::path& relative, std::string_view text) const
{
    const fs::path where = root_ / relative;
#ifndef _WIN32
    Fd folder(::open(root_.c_str(), folder_flags));
    if (folder.get() < 0) {
        throw refused(root_, std::strerror(errno));
    }
    fs::path walked = root_;
    for (const fs::path& name : relative.parent_path()) {
        walked /= name;
        if (::mkdirat(folder.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
            throw refused(walked, std::strerror(errno));
        }
        Fd next(::openat(folder.get(), name.c_str(), folder_flags));
        if (next.get() < 0) {
            throw refused(walked, errno == ELOOP || errno == ENOTDIR ? "it is a link or no folder" : std::strerror(errno));
        }
        folder = std::move(next);
    }
    const fs::path name = relative.filename();
    if (::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
        throw refused(where, std::strerror(errno));
    }
    Fd file(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        throw refused(where, std::strerror(errno));
    }
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(file.get(), text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            throw refused(where, std::strerror(errno));
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (!file.close()) {
        throw refused(where, std::strerror(errno));
    }
#else
    fs::path walked = root_;
    for (const fs::path& name : relative.parent_path()) {
        walked /= name;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(walked, error);
        if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_directory(status))) {
            throw refused(walked, "it is a link or no folder");
        }
        fs::create_directory(walked);
    }
    std::error_code error;
    fs::remove(where, error); // a link as a link, never what it points to
    std::ofstream out(where, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        throw refused(where, "it cannot be written");
    }
#endif
}

void ResultsFolder::remove(const fs::path& relative) const
{
    std::error_code ignored;
    fs::remove_all(root_ / relative, ignored);
}

bool lies_within(const fs::path& inner, const fs::path& outer)
{
    std::error_code error;
    const fs::path in = fs::weakly_canonical(fs::absolute(inner), error);
    const fs::path out = fs::weakly_canonical(fs::absolute(outer), error);
    auto i = in.begin();
    for (auto o = out.begin(); o != out.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == out.end()) {
            break; // the trailing separator of a folder
        }
        if (i == in.end() || *i != *o) {
            return false;
        }
    }
    return true;
}

} // namespace check
