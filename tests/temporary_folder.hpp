// A folder of a test's own under the system's folder for temporary files.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

namespace tests {

// A new folder named after `prefix`, made by this call alone: tests that
// run at once, in processes of their own, never share one, even where the
// clock gives two of them the same name to start from (as under Wine).
inline std::filesystem::path new_temporary_folder(const std::string& prefix)
{
    static std::atomic<unsigned> made{0};
    const std::string start = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    for (;;) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / (prefix + start + "-" + std::to_string(made++));
        if (std::filesystem::create_directory(path)) {
            return path;
        }
    }
}

} // namespace tests
