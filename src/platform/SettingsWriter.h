#pragma once
#include <optional>
#include <string>

namespace tarn {

// The one way the gateway writes a value back to its settings file (the
// menus that change a setting write it at once). A write changes only its
// own line and keeps every other line, comment and order.
class SettingsWriter {
public:
    // `settingsFile` is referred to, not copied: it follows a later -ini.
    explicit SettingsWriter(const std::string& settingsFile) : settingsFile_(settingsFile) {}

    const std::string& FileName() const { return settingsFile_; }
    // Writes [section] key=value. Throws RaisedError when the file cannot be written.
    void Write(const std::string& sSection, const std::string& sKey, const std::string& sValue) const;
    // Writes the value of a menu command that has already changed the
    // running gateway (`sWhat` names it: "the Log History switch"). Nothing
    // when it was saved; when the file cannot be written (a service's
    // read-only settings file), the text that tells the operator so, why,
    // that the change holds only until the gateway ends or re-reads its
    // settings, and which line to set where to keep it.
    std::optional<std::string> WriteForRunning(const std::string& sWhat, const std::string& sSection,
                                               const std::string& sKey, const std::string& sValue) const;

private:
    const std::string& settingsFile_;
};

}  // namespace tarn
