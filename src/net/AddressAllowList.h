#pragma once
#include <optional>
#include <string>
#include <vector>

#include "net/NetAddress.h"

namespace tarn {

// The addresses allowed to connect: a comma-separated list of IPv4 and IPv6
// addresses and CIDR ranges ("192.168.1.20, 10.0.0.0/8, ::1, fd00::/8").
// An empty list allows every address. An IPv4 client of a dual-stack socket
// (::ffff:a.b.c.d) is matched as the IPv4 address it is.
class AddressAllowList {
public:
    // The list `text` describes, or nothing with `error` saying which entry
    // is not an address or range.
    static std::optional<AddressAllowList> Parse(const std::string& text, std::string& error);

    bool AllowsAll() const { return ranges_.empty(); }
    bool Allows(const NetAddress& address) const;
    // An address in digits; any other text is allowed only by an empty list.
    bool Allows(const std::string& addressText) const;

private:
    struct Range {
        NetAddress network;
        unsigned prefixBits;
    };

    std::vector<Range> ranges_;
};

}  // namespace tarn
