#include "app/SettingsLoader.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

#include "app/MainFields.h"
#include "qblink/RequestProcessorFactory.h"
#include "ui/MenuItem.h"
#include "util/RaisedError.h"
#include "util/StringUtil.h"
#include "util/cFileIO.h"

namespace tarn {

namespace {

enum class Conversion {
    Path,             // folder: expanded
    Text,             // taken as read
    OnUnlessZero,     // on unless "0"; empty counts as "0"
    OnWhenOne,        // on exactly when "1"
    SwitchOnWhenOne,  // switched on when "1", otherwise left as it was
    Number,           // decimal integer within the row's bounds
};

using Target = std::variant<std::string MainFields::*, bool MainFields::*, int16_t MainFields::*,
                            int32_t MainFields::*>;

constexpr int64_t kInt16Min = std::numeric_limits<int16_t>::min();
constexpr int64_t kInt16Max = std::numeric_limits<int16_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

}  // namespace

// One key of the settings file: where it is, its default, how it converts
// into which field, and for numbers the bounds.
struct SettingRow {
    const char* Section;
    const char* Key;
    const char* Default;
    Conversion How;
    Target Field;
    int64_t Min = 0;
    int64_t Max = 0;
};

namespace {

using Row = SettingRow;

// Read in this order; the folders are made sure of between the two tables.
const Row kFileRows[] = {
    {"General", "ProcessPath", "%AppPath%\\Process", Conversion::Path, &MainFields::ProcessPath},
    {"General", "ResponsePath", "%AppPath%\\Response", Conversion::Path, &MainFields::ResponsePath},
    {"General", "HistPath", "%AppPath%\\History", Conversion::Path, &MainFields::HistPath},
    {"General", "History", "0", Conversion::OnUnlessZero, &MainFields::History},
    {"General", "ValidateXML", "1", Conversion::OnWhenOne, &MainFields::ValidateXML},
    {"General", "StatusPath", "%AppPath%", Conversion::Path, &MainFields::StatusPath},
    {"General", "StatePath", "%AppPath%\\State", Conversion::Path, &MainFields::StatePath},
    {"General", "HistoryKeepDays", "0", Conversion::Number, &MainFields::HistoryKeepDays, 0, 36500},
    {"Quickbooks", "FileName", "", Conversion::Text, &MainFields::CompanyFile},
    {"Quickbooks", "DisconnectTimeout", "300", Conversion::Number, &MainFields::DisconnectTimeout, kInt16Min,
     kInt16Max},
    {"Quickbooks", "Backend", RequestProcessorFactory::DefaultBackend, Conversion::Text, &MainFields::Backend},
    {"Quickbooks", "AllowFileChange", "1", Conversion::OnUnlessZero, &MainFields::AllowFileChange},
};

// A block size below 1 would never finish a socket reply.
const Row kCommunicationRows[] = {
    {"Communication", "Type", "0", Conversion::Number, &MainFields::CommType, kInt16Min, kInt16Max},
    {"Communication", "Folder", "1", Conversion::SwitchOnWhenOne, &MainFields::FolderWatch},
    {"Communication", "Socket", "1", Conversion::SwitchOnWhenOne, &MainFields::SocketWatch},
    {"Communication", "SocketPort", "4999", Conversion::Number, &MainFields::SocketPort, kInt32Min, kInt32Max},
    {"Communication", "BlockSize", "10000", Conversion::Number, &MainFields::BlockSize, 1, kInt32Max},
    {"Communication", "SocketAddress", "", Conversion::Text, &MainFields::SocketAddress},
    {"Communication", "AllowFrom", "", Conversion::Text, &MainFields::AllowFrom},
    {"Communication", "SocketInterval", "100", Conversion::Number, &MainFields::SocketInterval, 0, kInt32Max},
    {"Communication", "MaxRequestSize", "67108864", Conversion::Number, &MainFields::MaxRequestSize, 1, kInt32Max},
    {"Communication", "FolderQuietTime", "20", Conversion::Number, &MainFields::FolderQuietTime, 0, 1000},
    {"Communication", "MaxUnsentOutput", "4194304", Conversion::Number, &MainFields::MaxUnsentOutput, 0, kInt32Max},
};

const Row kHistPathRow = kFileRows[2];

// The number `value` stands for, or nothing with `why` saying what is wrong.
std::optional<int64_t> ToNumber(const Row& row, const std::string& value, std::string& why) {
    std::string_view digits = value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || end != digits.data() + digits.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        why = "is not a whole number";
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range || number < row.Min || number > row.Max) {
        why = "is outside " + std::to_string(row.Min) + " to " + std::to_string(row.Max);
        return std::nullopt;
    }
    return number;
}

}  // namespace

SettingsLoader::SettingsLoader(MainFields& fields, MenuItem& mnuToolsHist, std::string appFolder)
    : fields_(fields), mnuToolsHist_(mnuToolsHist), appFolder_(std::move(appFolder)) {}

std::string SettingsLoader::ExpandPath(const std::string& sValue) const {
    std::string path = sValue;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return ReplaceNoCase(path, "%apppath%", appFolder_);
}

bool SettingsLoader::SettingsFileExists() const {
    cFileIO file;
    file.SetFullFileName(fields_.SettingsFile);
    if (!file.OpenFile(file.FullFileName(), "R")) return false;
    file.CloseFile();
    return true;
}

void SettingsLoader::Apply(const SettingRow& row) {
    cFileIO file;
    file.SetFullFileName(fields_.SettingsFile);
    std::string value;
    file.ReadINI(row.Section, row.Key, value, row.Default);
    switch (row.How) {
        case Conversion::Path:
            fields_.*std::get<std::string MainFields::*>(row.Field) = ExpandPath(value);
            break;
        case Conversion::Text:
            fields_.*std::get<std::string MainFields::*>(row.Field) = value;
            break;
        case Conversion::OnUnlessZero:
            fields_.*std::get<bool MainFields::*>(row.Field) = !value.empty() && value != "0";
            break;
        case Conversion::OnWhenOne:
            fields_.*std::get<bool MainFields::*>(row.Field) = value == "1";
            break;
        case Conversion::SwitchOnWhenOne:
            if (value == "1") fields_.*std::get<bool MainFields::*>(row.Field) = true;
            break;
        case Conversion::Number: {
            std::string why;
            std::optional<int64_t> number = ToNumber(row, value, why);
            if (!number) {
                // The gateway goes on with the default, and says so.
                warnings_.push_back(std::string("Settings: [") + row.Section + "] " + row.Key + "=" + value + " " +
                                    why + "; the default " + row.Default + " is used");
                number = ToNumber(row, row.Default, why);
            }
            std::visit(
                [&](auto field) {
                    using Member = decltype(field);
                    if constexpr (!std::is_same_v<Member, std::string MainFields::*> &&
                                  !std::is_same_v<Member, bool MainFields::*>) {
                        using Value = std::remove_reference_t<decltype(fields_.*field)>;
                        fields_.*field = static_cast<Value>(*number);
                    }
                },
                row.Field);
            break;
        }
    }
}

void SettingsLoader::EnsureFolder(const std::string& sFolder, bool bPrivate) const {
    cFileIO folder;
    folder.SetPrivate(bPrivate);
    folder.ValidateDirectory(sFolder);
}

bool SettingsLoader::LoadSettings() {
    warnings_.clear();
    if (!SettingsFileExists()) return false;
    for (const Row& row : kFileRows) Apply(row);
    mnuToolsHist_.Checked = fields_.History;
    if (!fields_.CommLogFile) fields_.CommLogFile = std::make_shared<cFileIO>();
    // Comm.log and the history records hold every request and answer.
    fields_.CommLogFile->SetPrivate(true);
    fields_.CommLogFile->SetFullFileName(fields_.HistPath + "/Comm.log");
    EnsureFolder(fields_.StatusPath);
    if (fields_.History) EnsureFolder(fields_.HistPath, true);
    for (const Row& row : kCommunicationRows) Apply(row);
    return true;
}

void SettingsLoader::LoadHistPath() {
    Apply(kHistPathRow);
    EnsureFolder(fields_.HistPath, true);
}

}  // namespace tarn
