#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "util/IniFile.h"
#include "util/RaisedError.h"

namespace tarn {

// A back end's section of the settings file read by a table of rows: one
// row per key, with its field, the bounds of a number and whether the value
// names a file. Missing keys, and numbers that do not read or lie outside
// their bounds, keep the field's default; a file name has %AppPath% (any
// capitals) replaced by the program's folder and "\" read as "/"; a settings
// file that cannot be read gives the defaults.
template <class Settings>
struct SectionRow {
    const char* Key;
    std::variant<std::string Settings::*, int32_t Settings::*> Field;
    int32_t Min = 0;
    int32_t Max = 0;
    bool IsFile = false;
};

class SectionSettings {
public:
    template <class Settings, size_t N>
    static void Load(const std::string& settingsFile, const char* section, const SectionRow<Settings> (&rows)[N],
                     Settings& settings) {
        IniFile file(settingsFile);
        for (const SectionRow<Settings>& row : rows) {
            std::optional<std::string> value;
            try {
                value = file.Read(section, row.Key);
            } catch (const RaisedError&) {
                return;
            }
            if (!value) continue;
            if (auto text = std::get_if<std::string Settings::*>(&row.Field)) {
                settings.*(*text) = row.IsFile ? FileName(*value) : *value;
            } else if (std::optional<int32_t> number = Number(*value, row.Min, row.Max)) {
                settings.*std::get<int32_t Settings::*>(row.Field) = *number;
            }
        }
    }

    // A file name of the settings: %AppPath% replaced, "\" as "/".
    static std::string FileName(const std::string& value);
    // A whole number within [min, max] (blanks around it allowed); nothing otherwise.
    static std::optional<int32_t> Number(const std::string& value, int32_t min, int32_t max);
};

}  // namespace tarn
