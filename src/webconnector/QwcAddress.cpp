#include "webconnector/QwcAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "util/StringUtil.h"

namespace tarn {

namespace {

// The address in its canonical text, so that two spellings compare equal;
// "" when it is none.
std::string Canonical(const std::string& address) {
    char text[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, text, sizeof text);
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return inet_ntop(AF_INET6, &v6, text, sizeof text);
    return "";
}

std::string Numeric(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET)
        return inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    if (address->sa_family == AF_INET6)
        return inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return "";
}

bool IsLoopbackAddress(const std::string& address) {
    const std::string canonical = Canonical(address);
    return canonical.starts_with("127.") || canonical == "::1";
}

}  // namespace

QwcAddress::Lookup QwcAddress::SystemLookup() {
    Lookup lookup;
    lookup.FullyQualifiedName = [] {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0) return std::string();
        addrinfo hints{};
        hints.ai_flags = AI_CANONNAME;
        addrinfo* found = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &found) != 0) return std::string(name);
        std::string canonical = found->ai_canonname != nullptr ? found->ai_canonname : name;
        freeaddrinfo(found);
        return canonical;
    };
    lookup.Addresses = [](const std::string& host) {
        std::vector<std::string> addresses;
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
        for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) addresses.push_back(Numeric(entry->ai_addr));
        freeaddrinfo(found);
        return addresses;
    };
    lookup.LocalAddresses = [] {
        std::vector<std::string> addresses;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0) return addresses;
        for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
            if (entry->ifa_addr != nullptr) addresses.push_back(Numeric(entry->ifa_addr));
        freeifaddrs(list);
        return addresses;
    };
    return lookup;
}

std::string QwcAddress::HostOf(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    if (start < url.size() && url[start] == '[') {
        const size_t close = url.find(']', start);
        return close == std::string::npos ? "" : url.substr(start + 1, close - start - 1);
    }
    const size_t end = url.find_first_of(":/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool QwcAddress::IsIpAddress(const std::string& host) { return !Canonical(host).empty(); }

QwcAddress::Choice QwcAddress::Choose(const WebConnectorSettings& settings, const Lookup& lookup) {
    const std::string example = " (such as https://books.example.com:" + std::to_string(settings.Port) + settings.Path + ")";
    if (!settings.PublicURL.empty()) {
        const std::string host = HostOf(settings.PublicURL);
        if (IsIpAddress(host))
            return {"", "",
                    "[WebConnector] PublicURL names the IP address " + host +
                        ", which the Web Connector refuses in a .QWC file (QBWC1001): set it to the DNS name of this "
                        "machine that the certificate names" + example};
        return {settings.PublicURL, host, ""};
    }
    if (settings.IsLoopback()) return {settings.AppUrl(), "localhost", ""};
    const bool everywhere = Canonical(settings.Address) == "0.0.0.0" || Canonical(settings.Address) == "::";
    const std::string name = lookup.FullyQualifiedName ? lookup.FullyQualifiedName() : "";
    const bool qualified = name.find('.') != std::string::npos && !EqualsNoCase(name, "localhost") &&
                           !ToLower(name).starts_with("localhost.") && !IsIpAddress(name);
    if (qualified) {
        const std::vector<std::string> resolved = lookup.Addresses(name);
        const std::vector<std::string> local = everywhere ? lookup.LocalAddresses() : std::vector<std::string>();
        const bool reaches = std::any_of(resolved.begin(), resolved.end(), [&](const std::string& address) {
            if (everywhere)
                return !IsLoopbackAddress(address) &&
                       std::any_of(local.begin(), local.end(),
                                   [&](const std::string& mine) { return Canonical(mine) == Canonical(address); });
            return Canonical(address) == Canonical(settings.Address);
        });
        if (reaches) {
            WebConnectorSettings named = settings;
            named.PublicURL = std::string(settings.UsesTls() ? "https" : "http") + "://" + name + ":" +
                              std::to_string(settings.Port) + settings.Path;
            return {named.PublicURL, name, ""};
        }
    }
    return {"", "",
            "the endpoint listens on " + settings.Address +
                ", and the Web Connector refuses an IP address in a .QWC file (QBWC1001, QBWC1002)" +
                (qualified ? "; this machine's name " + name + " does not resolve to it" : std::string()) +
                ": set [WebConnector] PublicURL to the address the Windows PC calls, with a DNS name the "
                "certificate names" + example};
}

}  // namespace tarn
