#pragma once
#include <string>
#include <vector>

#include "util/AppPath.h"

namespace tarn {

class MenuItem;
struct MainFields;
struct SettingRow;

// Reads the settings file (SettingsFile, private-profile format) into the
// main-window fields. The keys, defaults, conversions and bounds are one table
// in the source. Loading only reads: defaults are never written back, and no
// transport or QuickBooks connection is touched; the caller decides.
//
// Folder settings are expanded: "\" becomes "/" and "%AppPath%" in any mix of
// capitals becomes the application folder; the rest keeps its case.
class SettingsLoader {
public:
    SettingsLoader(MainFields& fields, MenuItem& mnuToolsHist, std::string appFolder = AppPath::Folder());

    // Loads every key. False, with no field changed, when the settings file
    // cannot be opened: the caller shows "Unable to find the trn.ini file
    // needed." and closes the gateway. A number that does not convert, or is
    // out of its bounds, takes its default, and Warnings() names the key, the
    // value and the default.
    bool LoadSettings();
    // What the latest LoadSettings took the default for, one status line each.
    const std::vector<std::string>& Warnings() const { return warnings_; }
    // Reads [General] HistPath again into HistPath and makes sure the folder
    // exists (Tools > Log History switched on).
    void LoadHistPath();
    bool SettingsFileExists() const;
    std::string ExpandPath(const std::string& sValue) const;

private:
    void Apply(const SettingRow& row);
    // Makes the folder and those above it; a private one only the user may enter.
    void EnsureFolder(const std::string& sFolder, bool bPrivate = false) const;

    MainFields& fields_;
    MenuItem& mnuToolsHist_;
    std::string appFolder_;
    std::vector<std::string> warnings_;
};

}  // namespace tarn
