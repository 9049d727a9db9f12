#include "webconnector/WebConnectorSettings.h"

#include <arpa/inet.h>

#include <charconv>
#include <variant>

#include "util/AppPath.h"
#include "util/IniFile.h"
#include "util/RaisedError.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

struct Row {
    const char* Key;
    std::variant<std::string WebConnectorSettings::*, int32_t WebConnectorSettings::*> Field;
    int32_t Min = 0;
    int32_t Max = 0;
    bool IsFile = false;
};

const Row kRows[] = {
    {"Address", &WebConnectorSettings::Address},
    {"Port", &WebConnectorSettings::Port, 0, 65535},
    {"Path", &WebConnectorSettings::Path},
    {"CertFile", &WebConnectorSettings::CertFile, 0, 0, true},
    {"KeyFile", &WebConnectorSettings::KeyFile, 0, 0, true},
    {"UserName", &WebConnectorSettings::UserName},
    {"PasswordHash", &WebConnectorSettings::PasswordHash},
    {"HoldSeconds", &WebConnectorSettings::HoldSeconds, 1, 3600},
    {"ResponseSeconds", &WebConnectorSettings::ResponseSeconds, 1, 86400},
    {"WaitSeconds", &WebConnectorSettings::WaitSeconds, 1, 86400},
    {"MaxBodySize", &WebConnectorSettings::MaxBodySize, 1024, 1073741824},
    {"HeaderSeconds", &WebConnectorSettings::HeaderSeconds, 1, 3600},
    {"MinBodyRate", &WebConnectorSettings::MinBodyRate, 0, 1073741824},
    {"ConnectionsPerAddress", &WebConnectorSettings::ConnectionsPerAddress, 1, 1024},
    {"PublicURL", &WebConnectorSettings::PublicURL},
    {"AppName", &WebConnectorSettings::AppName},
    {"OwnerID", &WebConnectorSettings::OwnerID},
    {"FileID", &WebConnectorSettings::FileID},
};

std::string FileName(const std::string& value) {
    std::string name = ReplaceNoCase(value, "%AppPath%", AppPath::Folder());
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

}  // namespace

WebConnectorSettings WebConnectorSettings::Load(const std::string& settingsFile) {
    WebConnectorSettings settings;
    IniFile file(settingsFile);
    for (const Row& row : kRows) {
        std::optional<std::string> value;
        try {
            value = file.Read(Section, row.Key);
        } catch (const RaisedError&) {
            return settings;
        }
        if (!value) continue;
        if (auto text = std::get_if<std::string WebConnectorSettings::*>(&row.Field)) {
            settings.*(*text) = row.IsFile ? FileName(*value) : *value;
        } else {
            const std::string_view digits = TrimBlanks(*value);
            int32_t number = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            if (error == std::errc() && end == digits.data() + digits.size() && number >= row.Min && number <= row.Max)
                settings.*std::get<int32_t WebConnectorSettings::*>(row.Field) = number;
        }
    }
    if (settings.Path.empty() || settings.Path.front() != '/') settings.Path.insert(settings.Path.begin(), '/');
    return settings;
}

bool WebConnectorSettings::IsLoopback() const {
    if (EqualsNoCase(Address, "localhost")) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, Address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, Address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string WebConnectorSettings::AppUrl() const {
    if (!PublicURL.empty()) return PublicURL;
    std::string host = IsLoopback() ? "localhost" : Address;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return std::string(UsesTls() ? "https" : "http") + "://" + host + ":" + std::to_string(Port) + Path;
}

}  // namespace tarn
