#include "webconnector/RandomToken.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>
#include <system_error>

namespace tarn {

namespace {

std::array<uint8_t, 16> RandomBytes() {
    std::array<uint8_t, 16> bytes{};
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<size_t>(got);
    }
    return bytes;
}

std::string Hex(const std::array<uint8_t, 16>& bytes, const char* digits) {
    std::string text;
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace

std::string RandomToken::Hex128() { return Hex(RandomBytes(), "0123456789abcdef"); }

std::string RandomToken::Guid() {
    std::array<uint8_t, 16> bytes = RandomBytes();
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    const std::string hex = Hex(bytes, "0123456789ABCDEF");
    const std::string_view digits(hex);
    std::string guid = "{";
    for (const auto& [at, count] : {std::pair<size_t, size_t>{0, 8}, {8, 4}, {12, 4}, {16, 4}, {20, 12}}) {
        if (at != 0) guid += '-';
        guid.append(digits.substr(at, count));
    }
    guid += '}';
    return guid;
}

}  // namespace tarn
