#pragma once
#include <functional>
#include <string>
#include <vector>

#include "webconnector/WebConnectorSettings.h"

namespace tarn {

// The address a .QWC file gives the Web Connector for AppURL and AppSupport.
// The Web Connector refuses an IP address there (its errors QBWC1001 and
// QBWC1002; localhost is taken), so the address carries a host name:
// PublicURL; else localhost for a loopback endpoint; else this machine's
// fully qualified name, when it resolves to the address the endpoint
// listens on (any address of the machine for 0.0.0.0 and ::); else none.
class QwcAddress {
public:
    // The name lookups it needs, the system's or a test's.
    struct Lookup {
        std::function<std::string()> FullyQualifiedName;  // this machine's; "" unknown
        std::function<std::vector<std::string>(const std::string& host)> Addresses;  // numeric, what the name resolves to
        std::function<std::vector<std::string>()> LocalAddresses;                   // numeric, this machine's
    };
    static Lookup SystemLookup();

    struct Choice {
        std::string Url;    // "" when there is none
        std::string Host;   // its host name
        std::string Error;  // why there is none: what to set
    };
    static Choice Choose(const WebConnectorSettings& settings, const Lookup& lookup);

    // The host of an http(s) URL, without brackets or port.
    static std::string HostOf(const std::string& url);
    static bool IsIpAddress(const std::string& host);
};

}  // namespace tarn
