#include "qbsim/SimulatorSettings.h"

#include <charconv>
#include <cmath>
#include <functional>

#include "util/AppPath.h"
#include "util/RaisedError.h"
#include "util/StringUtil.h"
#include "util/cFileIO.h"

namespace tarn {

namespace {

constexpr const char* kSection = "Simulator";

bool ParseInt(std::string_view text, int64_t& value, int base = 10) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc() && stop == end && !text.empty();
}

// A whole number; "0x" introduces hexadecimal (error numbers are written so).
bool ParseNumber(std::string_view text, int64_t& value) {
    text = TrimBlanks(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseInt(text.substr(2), value, 16);
    if (!text.empty() && text.back() == '&') text.remove_suffix(1);  // &H...& style
    if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h'))
        return ParseInt(text.substr(2), value, 16);
    return ParseInt(text, value);
}

// Seconds with an optional fraction, as milliseconds.
bool ParseSeconds(std::string_view text, int32_t& milliseconds) {
    text = TrimBlanks(text);
    double seconds = 0;
    auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || stop != text.data() + text.size() || !(seconds >= 0) || seconds > 86400)
        return false;
    milliseconds = static_cast<int32_t>(std::lround(seconds * 1000));
    return true;
}

void SetInt(int32_t& field, const std::string& value, int64_t low, int64_t high) {
    int64_t number = 0;
    if (ParseNumber(value, number) && number >= low && number <= high) field = static_cast<int32_t>(number);
}

std::vector<std::string> SplitList(const std::string& value) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= value.size()) {
        size_t comma = value.find_first_of(",;", start);
        if (comma == std::string::npos) comma = value.size();
        std::string_view item = TrimBlanks(std::string_view(value).substr(start, comma - start));
        if (!item.empty()) items.emplace_back(item);
        start = comma + 1;
    }
    return items;
}

// A path from the settings: "\" is a separator, %AppPath% the program's folder.
std::string SettingsPath(const std::string& value) {
    std::string path = ReplaceNoCase(value, "%AppPath%", AppPath::Folder());
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

const char* const kOperations[] = {"OpenConnection", "BeginSession", "ProcessRequest",
                                   "GetCurrentCompanyFileName", "EndSession", "CloseConnection"};

using Setter = std::function<void(SimulatorSettings&, const std::string&)>;

struct Row {
    const char* key;
    Setter apply;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"ProductName", [](SimulatorSettings& s, const std::string& v) { if (!v.empty()) s.ProductName = v; }},
        {"MajorVersion", [](SimulatorSettings& s, const std::string& v) { SetInt(s.MajorVersion, v, 0, 32767); }},
        {"MinorVersion", [](SimulatorSettings& s, const std::string& v) { SetInt(s.MinorVersion, v, 0, 32767); }},
        {"Country", [](SimulatorSettings& s, const std::string& v) { if (!v.empty()) s.Country = v; }},
        {"SupportedQBXMLVersions",
         [](SimulatorSettings& s, const std::string& v) {
             auto list = SplitList(v);
             if (!list.empty()) s.SupportedVersions = std::move(list);
         }},
        {"CompanyFile", [](SimulatorSettings& s, const std::string& v) { s.CompanyFile = SettingsPath(v); }},
        {"BeginSessionDelay",
         [](SimulatorSettings& s, const std::string& v) { ParseSeconds(v, s.BeginSessionDelayMs); }},
        {"RequestDelay", [](SimulatorSettings& s, const std::string& v) { SetInt(s.RequestDelayMs, v, 0, 3600000); }},
        {"FailOperation",
         [](SimulatorSettings& s, const std::string& v) {
             s.FailOperation.clear();
             for (const char* name : kOperations)
                 if (EqualsNoCase(TrimBlanks(v), name)) s.FailOperation = name;
         }},
        {"FailNumber",
         [](SimulatorSettings& s, const std::string& v) {
             int64_t number = 0;
             if (ParseNumber(v, number) && number >= INT32_MIN && number <= UINT32_MAX)
                 s.FailNumber = static_cast<uint32_t>(number);
         }},
        {"FailMode",
         [](SimulatorSettings& s, const std::string& v) {
             if (EqualsNoCase(TrimBlanks(v), "Once")) s.FailWhen = SimulatorSettings::FailMode::Once;
             if (EqualsNoCase(TrimBlanks(v), "Always")) s.FailWhen = SimulatorSettings::FailMode::Always;
         }},
    };
    return rows;
}

}  // namespace

void SimulatorSettings::Apply(const std::string& key, const std::string& value) {
    for (const Row& row : Rows())
        if (EqualsNoCase(TrimBlanks(key), row.key)) row.apply(*this, value);
}

SimulatorSettings SimulatorSettings::Load(const std::string& settingsFile) {
    SimulatorSettings settings;
    if (settingsFile.empty()) return settings;
    cFileIO file;
    file.SetFullFileName(settingsFile);
    cFileIO::IniSection section;
    try {
        file.ReadINISection(kSection, section);
    } catch (const RaisedError&) {
        return settings;  // no settings file yet: the defaults
    }
    for (const auto& [key, value] : section) settings.Apply(key, value);
    return settings;
}

}  // namespace tarn
