#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// The [QBO] section of the settings file: where QuickBooks Online and
// Intuit's OAuth 2.0 server are, the app's keys, the company (realm) and
// where its tokens are kept, and how long a request may take.
struct QboSettings {
    std::string ApiURL = "https://quickbooks.api.intuit.com";
    std::string TokenURL = "https://oauth.platform.intuit.com/oauth2/v1/tokens/bearer";
    std::string AuthorizeURL = "https://appcenter.intuit.com/connect/oauth2";
    std::string RedirectURL = "http://localhost:8765/callback";
    std::string ClientID;
    std::string ClientSecretFile;  // a file holding the app's secret, mode 0600
    std::string RealmID;           // written by -qbo-connect and -qbo-token
    std::string TokenFile;         // default: qbo-token.json beside the settings file
    int32_t MinorVersion = 75;
    int32_t ResponseSeconds = 60;

    static constexpr const char* Section = "QBO";

    // Missing keys, and numbers that do not read or lie outside their
    // bounds, keep their defaults; %AppPath% in file names is the program's
    // folder; a missing settings file gives the defaults.
    static QboSettings Load(const std::string& settingsFile);

    // Empty when every address may be used; else why not: plain http:// is
    // taken only for a loopback host (tests and the local stand-in).
    std::string AddressProblem() const;
    // Whether `url` is https://, or http:// to this machine.
    static bool IsAllowedUrl(const std::string& url);
};

}  // namespace tarn
