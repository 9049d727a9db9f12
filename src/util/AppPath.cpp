#include "util/AppPath.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "util/AppHome.h"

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

std::mutex homeMutex;
std::optional<std::string> home;

}  // namespace

const std::string& AppPath::ProgramFolder() {
    static const std::string folder = FindExecutableFolder();
    return folder;
}

const std::string& AppPath::Folder() {
    std::lock_guard<std::mutex> lock(homeMutex);
    if (!home) home = AppHome::Choose(AppHome::Observe(ProgramFolder(), ""));
    return *home;
}

void AppPath::UseSettingsFile(const std::string& settingsFile) {
    std::lock_guard<std::mutex> lock(homeMutex);
    home = AppHome::Choose(AppHome::Observe(ProgramFolder(), settingsFile));
}

}  // namespace tarn
