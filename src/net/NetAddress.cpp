#include "net/NetAddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "net/MSocketSupport.h"
#include "util/RaisedError.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

constexpr int32_t kAddressNotAvailable = 10049;
constexpr int32_t kHostNotFound = 11001;
constexpr int32_t kTryAgain = 11002;

using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// getaddrinfo's list for `text`, or nothing with its error code.
AddressList Lookup(const std::string& text, int flags, int& code) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    code = getaddrinfo(text.c_str(), nullptr, &hints, &found);
    return AddressList(code == 0 ? found : nullptr, &freeaddrinfo);
}

std::optional<NetAddress> FirstOf(const addrinfo* list, int family) {
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != family || entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockaddr_storage address{};
        std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
        if (auto read = NetAddress::FromSockaddr(address)) return read;
    }
    return std::nullopt;
}

}  // namespace

NetAddress::NetAddress(int family, const void* bytes, uint32_t scope) : family_(family), scope_(scope) {
    std::memcpy(bytes_.data(), bytes, family == AF_INET ? 4 : 16);
}

std::optional<NetAddress> NetAddress::FromSockaddr(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        return NetAddress(AF_INET, &v4.sin_addr, 0);
    }
    if (address.ss_family != AF_INET6) return std::nullopt;
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) return NetAddress(AF_INET, v6.sin6_addr.s6_addr + 12, 0);
    return NetAddress(AF_INET6, &v6.sin6_addr, v6.sin6_scope_id);
}

std::optional<NetAddress> NetAddress::FromText(const std::string& text) {
    // Four decimal numbers exactly: the system's looser forms ("10", "127.1")
    // would take a mistyped address for another.
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return NetAddress(AF_INET, &v4, 0);
    if (text.find(':') == std::string::npos) return std::nullopt;
    // IPv6, with an interface after "%" for a link-local address.
    int code = 0;
    AddressList list = Lookup(text, AI_NUMERICHOST, code);
    if (auto read = FirstOf(list.get(), AF_INET6)) return read;
    return FirstOf(list.get(), AF_INET);
}

NetAddress NetAddress::Resolve(const std::string& text, const std::string& source) {
    if (auto numeric = FromText(text)) return *numeric;
    // Digits and dots are a mistyped address, not a name ("10.1" would be
    // looked up as 10.0.0.1).
    if (text.find_first_not_of("0123456789.") == std::string::npos)
        throw RaisedError(kAddressNotAvailable, source, MSocketSupport::ErrorDescription(kAddressNotAvailable));
    int code = 0;
    AddressList list = text.empty() ? AddressList(nullptr, &freeaddrinfo) : Lookup(text, AI_ADDRCONFIG, code);
    if (list) {
        // A MultiValue client names the host mostly by IPv4: "localhost"
        // listens where 127.0.0.1 reaches it.
        if (auto v4 = FirstOf(list.get(), AF_INET)) return *v4;
        if (auto v6 = FirstOf(list.get(), AF_INET6)) return *v6;
    }
    const int32_t number = code == EAI_AGAIN ? kTryAgain : kHostNotFound;
    throw RaisedError(number, source, MSocketSupport::ErrorDescription(number));
}

std::string NetAddress::Text() const {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(family_, bytes_.data(), text, sizeof text);
    return text;
}

sockaddr_storage NetAddress::ToSockaddr(uint16_t port, socklen_t& length) const {
    sockaddr_storage address{};
    if (IsV4()) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        std::memcpy(&v4.sin_addr, bytes_.data(), 4);
        length = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        v6.sin6_scope_id = scope_;
        std::memcpy(&v6.sin6_addr, bytes_.data(), 16);
        length = sizeof v6;
    }
    return address;
}

bool NetAddress::IsLoopbackHost(const std::string& host) {
    if (EqualsNoCase(host, "localhost")) return true;
    const std::optional<NetAddress> address = FromText(host);
    if (!address) return false;
    if (address->IsV4()) return address->Bytes()[0] == 127;
    static const uint8_t kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::equal(kLoopback6, kLoopback6 + 16, address->Bytes());
}

}  // namespace tarn
