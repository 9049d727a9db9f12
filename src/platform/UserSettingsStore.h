#pragma once
#include <string>

namespace tarn {

// The per-user settings store: values kept for the user across runs,
// addressed by section and key, as the INI file
// $XDG_CONFIG_HOME/<application>/settings.ini (else ~/.config/<application>/).
// Reading a missing file, section or key gives the default; saving creates the
// folder and the file as needed and changes only the one key's line.
class UserSettingsStore {
public:
    explicit UserSettingsStore(std::string sFilePath);
    // The store of application `sAppName` in the user's configuration folder.
    static UserSettingsStore ForApplication(const std::string& sAppName);
    // The configuration folder: $XDG_CONFIG_HOME when it is an absolute path,
    // else ~/.config.
    static std::string ConfigFolder();

    const std::string& FilePath() const { return filePath_; }
    std::string GetSetting(const std::string& sSection, const std::string& sKey, const std::string& sDefault) const;
    // False when the folder or the file cannot be written.
    bool SaveSetting(const std::string& sSection, const std::string& sKey, const std::string& sValue);

private:
    std::string filePath_;
};

}  // namespace tarn
