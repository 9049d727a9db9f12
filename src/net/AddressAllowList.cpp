#include "net/AddressAllowList.h"

#include "util/StringUtil.h"

namespace tarn {

namespace {

constexpr unsigned kMappedPrefixBits = 96;  // ::ffff:0:0/96 holds the IPv4 addresses

// Whether the first `bits` bits of `a` and `b` are the same.
bool SamePrefix(const uint8_t* a, const uint8_t* b, unsigned bits) {
    for (unsigned i = 0; bits > 0; ++i) {
        const unsigned take = bits < 8 ? bits : 8;
        const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - take));
        if ((a[i] & mask) != (b[i] & mask)) return false;
        bits -= take;
    }
    return true;
}

// "a.b.c.d", "a.b.c.d/n", "x::y", "x::y/n" as a range; nothing otherwise.
std::optional<std::pair<NetAddress, unsigned>> RangeOf(const std::string& entry) {
    const size_t slash = entry.find('/');
    std::optional<NetAddress> network = NetAddress::FromText(entry.substr(0, slash));
    if (!network) return std::nullopt;
    const unsigned width = static_cast<unsigned>(network->Size() * 8);
    if (slash == std::string::npos) return std::make_pair(*network, width);
    const std::string digits = entry.substr(slash + 1);
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    unsigned bits = static_cast<unsigned>(std::stoul(digits));
    // An IPv4 range written in its IPv6 form (::ffff:10.0.0.0/104).
    const bool mappedForm = network->IsV4() && entry.find(':') != std::string::npos;
    if (mappedForm) {
        if (bits < kMappedPrefixBits) return std::nullopt;
        bits -= kMappedPrefixBits;
    }
    if (bits > width) return std::nullopt;
    return std::make_pair(*network, bits);
}

}  // namespace

std::optional<AddressAllowList> AddressAllowList::Parse(const std::string& text, std::string& error) {
    AddressAllowList list;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string entry(
            TrimBlanks(std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (!entry.empty()) {
            auto range = RangeOf(entry);
            if (!range) {
                error = "\"" + entry + "\" is not an address or a range such as 192.168.1.0/24 or fd00::/8";
                return std::nullopt;
            }
            list.ranges_.push_back({range->first, range->second});
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    error.clear();
    return list;
}

bool AddressAllowList::Allows(const NetAddress& address) const {
    if (AllowsAll()) return true;
    for (const Range& range : ranges_) {
        if (range.network.Family() == address.Family() &&
            SamePrefix(range.network.Bytes(), address.Bytes(), range.prefixBits))
            return true;
    }
    return false;
}

bool AddressAllowList::Allows(const std::string& addressText) const {
    if (AllowsAll()) return true;
    std::optional<NetAddress> address = NetAddress::FromText(addressText);
    return address && Allows(*address);
}

}  // namespace tarn
