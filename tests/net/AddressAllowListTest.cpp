#include "net/AddressAllowList.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

AddressAllowList ParsedOrFail(const std::string& text) {
    std::string error;
    std::optional<AddressAllowList> list = AddressAllowList::Parse(text, error);
    EXPECT_TRUE(list) << text << ": " << error;
    return list.value_or(AddressAllowList());
}

TEST(AddressAllowList, AdmitsTheListedAddressesAndRangesOnly) {
    const struct {
        const char* list;
        const char* address;
        bool allowed;
    } cases[] = {
        {"", "203.0.113.9", true},
        {" , ", "::1", true},
        {"192.168.1.20", "192.168.1.20", true},
        {"192.168.1.20", "192.168.1.21", false},
        {"10.0.0.0/8", "10.200.3.4", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"192.168.4.0/22", "192.168.7.255", true},
        {"192.168.4.0/22", "192.168.8.0", false},
        // Host bits set in the range do not matter.
        {"172.16.5.77/12", "172.31.0.1", true},
        {"0.0.0.0/0", "198.51.100.1", true},
        {"127.0.0.1, 10.1.2.0/24 ,fd00::/8", "10.1.2.200", true},
        {"127.0.0.1, 10.1.2.0/24 ,fd00::/8", "fd12:3456::1", true},
        {"127.0.0.1, 10.1.2.0/24 ,fd00::/8", "fe80::1", false},
        {"::1", "::1", true},
        {"::1", "127.0.0.1", false},
        {"2001:db8::/32", "2001:db8:ffff::1", true},
        {"2001:db8::/32", "2001:db9::1", false},
        {"2001:db8::/127", "2001:db8::1", true},
        // An IPv4 client of a dual-stack socket is matched as IPv4, both ways.
        {"10.0.0.0/8", "::ffff:10.9.8.7", true},
        {"::ffff:10.0.0.0/104", "10.9.8.7", true},
        {"::ffff:10.0.0.0/104", "11.9.8.7", false},
        // An IPv4 range never admits IPv6 and the other way round.
        {"0.0.0.0/0", "::1", false},
        {"::/0", "127.0.0.1", false},
        {"127.0.0.1", "localhost", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParsedOrFail(c.list).Allows(std::string(c.address)), c.allowed) << c.list << " / " << c.address;
    }
}

TEST(AddressAllowList, NamesTheEntryThatIsNotAnAddressOrRange) {
    for (const char* entry : {"localhost", "10.0.0.300", "10.1", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/8x",
                              "::1/129", "::ffff:10.0.0.0/95", "10.0.0.0/-1", "10.0.0.0/0008", "1.2.3.4 5.6.7.8"}) {
        std::string error;
        EXPECT_FALSE(AddressAllowList::Parse(std::string("127.0.0.1, ") + entry, error)) << entry;
        EXPECT_EQ(error.rfind(std::string("\"") + entry + "\" is not an address or a range", 0), 0u) << error;
    }
}

}  // namespace
}  // namespace tarn
