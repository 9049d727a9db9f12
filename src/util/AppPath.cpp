#include "util/AppPath.h"

#include <filesystem>
#include <system_error>

namespace tarn {

namespace {

std::string FindExecutableFolder() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::current_path(error).string();
    }
    return exe.parent_path().string();
}

}  // namespace

const std::string& AppPath::Folder() {
    static const std::string folder = FindExecutableFolder();
    return folder;
}

}  // namespace tarn
