#include "util/AppHome.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "util/StringUtil.h"

namespace tarn {

namespace {

namespace fs = std::filesystem;

const fs::path kSystemSettingsFolder = "/etc/tarn";
const fs::path kSystemDataFolder = "/var/lib/tarn";

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string UserHomeFolder() {
    std::string home = Variable("HOME");
    if (!home.empty()) return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Whether `folder` is `tree` or lies below it (both normalised).
bool Within(const fs::path& folder, const fs::path& tree) {
    const auto treeEnd = std::mismatch(tree.begin(), tree.end(), folder.begin(), folder.end()).first;
    // A tree named with a trailing "/" ends in an empty element.
    return treeEnd == tree.end() || (std::next(treeEnd) == tree.end() && treeEnd->empty());
}

}  // namespace

std::string AppHome::Choose(const Facts& facts) {
    if (!facts.HomeVariable.empty()) return WithoutTrailingSlash(facts.HomeVariable);
    if (!facts.Installed) return facts.ProgramFolder;
    if (!facts.SettingsFile.empty()) {
        const fs::path file = fs::path(facts.SettingsFile).lexically_normal();
        if (file.parent_path() == kSystemSettingsFolder) return (kSystemDataFolder / file.stem()).string();
        if (!Within(file.parent_path(), fs::path(facts.ProgramFolder).lexically_normal().parent_path()))
            return WithoutTrailingSlash(file.parent_path().string());
    }
    return (fs::path(facts.DataHome) / "tarn").string();
}

AppHome::Facts AppHome::Observe(const std::string& programFolder, const std::string& settingsFile) {
    Facts facts;
    facts.ProgramFolder = programFolder;
    std::error_code error;
    facts.Installed = fs::is_directory(fs::path(programFolder) / ".." / "share" / "tarn", error);
    facts.HomeVariable = Variable("TARN_HOME");
    if (!settingsFile.empty() && ToLower(settingsFile).find("%apppath%") == std::string::npos) {
        fs::path file = fs::absolute(settingsFile, error);
        if (!error) facts.SettingsFile = file.string();
    }
    facts.DataHome = Variable("XDG_DATA_HOME");
    if (facts.DataHome.empty() || fs::path(facts.DataHome).is_relative())
        facts.DataHome = (fs::path(UserHomeFolder()) / ".local" / "share").string();
    return facts;
}

}  // namespace tarn
