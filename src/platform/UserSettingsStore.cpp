#include "platform/UserSettingsStore.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "util/IniFile.h"
#include "util/RaisedError.h"

namespace tarn {
namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

}  // namespace

UserSettingsStore::UserSettingsStore(std::string sFilePath) : filePath_(std::move(sFilePath)) {}

UserSettingsStore UserSettingsStore::ForApplication(const std::string& sAppName) {
    return UserSettingsStore(ConfigFolder() + "/" + sAppName + "/settings.ini");
}

std::string UserSettingsStore::ConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return config;
    return HomeFolder() + "/.config";
}

std::string UserSettingsStore::GetSetting(const std::string& sSection, const std::string& sKey,
                                          const std::string& sDefault) const {
    std::error_code missing;
    if (!std::filesystem::is_regular_file(filePath_, missing)) return sDefault;
    try {
        return IniFile(filePath_).Read(sSection, sKey).value_or(sDefault);
    } catch (const RaisedError&) {
        return sDefault;
    }
}

bool UserSettingsStore::SaveSetting(const std::string& sSection, const std::string& sKey,
                                    const std::string& sValue) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(filePath_).parent_path(), error);
    if (error) return false;
    try {
        IniFile(filePath_).Write(sSection, sKey, sValue);
        return true;
    } catch (const RaisedError&) {
        return false;
    }
}

}  // namespace tarn
