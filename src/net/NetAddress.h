#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarn {

// One IPv4 or IPv6 address (no port). An IPv4 address mapped into IPv6
// (::ffff:a.b.c.d, as a dual-stack socket reports an IPv4 peer) is held as
// the IPv4 address it stands for, so it reads and compares as one.
class NetAddress {
public:
    // The address written in digits ("127.0.0.1", "::1", "fe80::1%eth0");
    // nothing for any other text.
    static std::optional<NetAddress> FromText(const std::string& text);
    // The address of a socket address filled in by the system.
    static std::optional<NetAddress> FromSockaddr(const sockaddr_storage& address);
    // `text` as FromText reads it, or else a host name looked up now (its
    // first IPv4 address, else its first IPv6 one). A name that cannot be
    // looked up raises RaisedError with the Windows Sockets number 11001 "Host
    // not found." (11002 when the name service did not answer) and `source`.
    static NetAddress Resolve(const std::string& text, const std::string& source);
    // Whether `host` names this machine without a look-up: "localhost" (any
    // capitals), 127.0.0.0/8 or ::1.
    static bool IsLoopbackHost(const std::string& host);

    int Family() const { return family_; }
    bool IsV4() const { return family_ == AF_INET; }
    // 4 bytes for IPv4, 16 for IPv6, in network order.
    const uint8_t* Bytes() const { return bytes_.data(); }
    size_t Size() const { return IsV4() ? 4 : 16; }
    // Digits as the system writes them ("10.0.0.1", "::1").
    std::string Text() const;
    // The socket address of this address and `port`; `length` gets its size.
    sockaddr_storage ToSockaddr(uint16_t port, socklen_t& length) const;

private:
    NetAddress(int family, const void* bytes, uint32_t scope);

    int family_ = AF_INET;
    std::array<uint8_t, 16> bytes_{};
    uint32_t scope_ = 0;  // the interface of an IPv6 link-local address
};

}  // namespace tarn
