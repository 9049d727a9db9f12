#include "webconnector/WebConnectorSettings.h"

#include "net/NetAddress.h"
#include "util/SectionSettings.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

using Row = SectionRow<WebConnectorSettings>;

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

}  // namespace

WebConnectorSettings WebConnectorSettings::Load(const std::string& settingsFile) {
    WebConnectorSettings settings;
    SectionSettings::Load(settingsFile, Section, kRows, settings);
    if (settings.Path.empty() || settings.Path.front() != '/') settings.Path.insert(settings.Path.begin(), '/');
    return settings;
}

bool WebConnectorSettings::IsLoopback() const { return NetAddress::IsLoopbackHost(Address); }

std::string WebConnectorSettings::AppUrl() const {
    if (!PublicURL.empty()) return PublicURL;
    std::string host = IsLoopback() ? "localhost" : Address;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return std::string(UsesTls() ? "https" : "http") + "://" + host + ":" + std::to_string(Port) + Path;
}

}  // namespace tarn
