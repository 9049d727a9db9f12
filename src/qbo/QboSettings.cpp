#include "qbo/QboSettings.h"

#include <filesystem>

#include "net/NetAddress.h"

#include "util/SectionSettings.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

using Row = SectionRow<QboSettings>;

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

}  // namespace

QboSettings QboSettings::Load(const std::string& settingsFile) {
    QboSettings settings;
    SectionSettings::Load(settingsFile, Section, kRows, settings);
    if (settings.TokenFile.empty())
        settings.TokenFile = (std::filesystem::path(settingsFile).parent_path() / "qbo-token.json").string();
    while (!settings.ApiURL.empty() && settings.ApiURL.back() == '/') settings.ApiURL.pop_back();
    return settings;
}

bool QboSettings::IsAllowedUrl(const std::string& url) {
    const std::string lower = ToLower(url);
    if (lower.starts_with("https://")) return !HostOf(url).empty();
    return lower.starts_with("http://") && NetAddress::IsLoopbackHost(HostOf(url));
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
