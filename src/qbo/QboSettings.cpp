#include "qbo/QboSettings.h"

#include <arpa/inet.h>

#include <charconv>
#include <filesystem>
#include <variant>

#include "util/AppPath.h"
#include "util/IniFile.h"
#include "util/RaisedError.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

struct Row {
    const char* Key;
    std::variant<std::string QboSettings::*, int32_t QboSettings::*> Field;
    int32_t Min = 0;
    int32_t Max = 0;
    bool IsFile = false;
};

const Row kRows[] = {
    {"ApiURL", &QboSettings::ApiURL},
    {"TokenURL", &QboSettings::TokenURL},
    {"AuthorizeURL", &QboSettings::AuthorizeURL},
    {"RedirectURL", &QboSettings::RedirectURL},
    {"ClientID", &QboSettings::ClientID},
    {"ClientSecretFile", &QboSettings::ClientSecretFile, 0, 0, true},
    {"RealmID", &QboSettings::RealmID},
    {"TokenFile", &QboSettings::TokenFile, 0, 0, true},
    {"MinorVersion", &QboSettings::MinorVersion, 1, 999},
    {"ResponseSeconds", &QboSettings::ResponseSeconds, 1, 86400},
};

std::string FileName(const std::string& value) {
    std::string name = ReplaceNoCase(value, "%AppPath%", AppPath::Folder());
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// The host of an http(s) URL, without brackets or port.
std::string HostOf(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    std::string rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
    return rest.substr(0, rest.find(':'));
}

bool IsLoopbackHost(const std::string& host) {
    if (EqualsNoCase(host, "localhost")) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

QboSettings QboSettings::Load(const std::string& settingsFile) {
    QboSettings settings;
    IniFile file(settingsFile);
    for (const Row& row : kRows) {
        std::optional<std::string> value;
        try {
            value = file.Read(Section, row.Key);
        } catch (const RaisedError&) {
            break;
        }
        if (!value) continue;
        if (auto text = std::get_if<std::string QboSettings::*>(&row.Field)) {
            settings.*(*text) = row.IsFile ? FileName(*value) : std::string(TrimBlanks(*value));
        } else {
            const std::string_view digits = TrimBlanks(*value);
            int32_t number = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            if (error == std::errc() && end == digits.data() + digits.size() && number >= row.Min && number <= row.Max)
                settings.*std::get<int32_t QboSettings::*>(row.Field) = number;
        }
    }
    if (settings.TokenFile.empty())
        settings.TokenFile = (std::filesystem::path(settingsFile).parent_path() / "qbo-token.json").string();
    while (!settings.ApiURL.empty() && settings.ApiURL.back() == '/') settings.ApiURL.pop_back();
    return settings;
}

bool QboSettings::IsAllowedUrl(const std::string& url) {
    const std::string lower = ToLower(url);
    if (lower.starts_with("https://")) return !HostOf(url).empty();
    return lower.starts_with("http://") && IsLoopbackHost(HostOf(url));
}

std::string QboSettings::AddressProblem() const {
    for (auto [key, url] : {std::pair{"ApiURL", &ApiURL}, std::pair{"TokenURL", &TokenURL},
                            std::pair{"AuthorizeURL", &AuthorizeURL}}) {
        if (!IsAllowedUrl(*url))
            return std::string("[QBO] ") + key + "=" + *url +
                   " is refused: QuickBooks Online is reached only over https:// (http:// only on this machine)";
    }
    return {};
}

}  // namespace tarn
