#include "util/Windows1252.h"

#include <array>
#include <cstdint>

#include "util/Utf8.h"

namespace tarn {

namespace {

// Code points of the bytes 0x80 to 0x9F; the five the code page leaves
// undefined keep their Latin-1 code point.
constexpr std::array<uint32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The next code point of `text` at `i`, moving `i` past it; a malformed
// sequence gives its first byte as is.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length <= 1 || i + static_cast<size_t>(length) > text.size()) {
        ++i;
        return lead;
    }
    uint32_t point = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        point = (point << 6) | (next & 0x3F);
    }
    i += static_cast<size_t>(length);
    return point;
}

}  // namespace

bool Windows1252::DeclaresEncoding(std::string_view xml) {
    if (xml.substr(0, 3) == "\xEF\xBB\xBF") return true;
    const size_t start = xml.find("<?xml");
    if (start == std::string_view::npos || xml.find_first_not_of(" \t\r\n") != start) return false;
    const size_t end = xml.find("?>", start);
    return end != std::string_view::npos && xml.substr(start, end - start).find("encoding") != std::string_view::npos;
}

std::string Windows1252::ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char byte : bytes) AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte);
    return out;
}

std::string Windows1252::FromUtf8(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t point = NextCodePoint(utf8, i);
        if (point < 0x80 || (point >= 0xA0 && point <= 0xFF)) {
            bytes += static_cast<char>(point);
            continue;
        }
        bool mapped = false;
        for (size_t k = 0; k < kHighControls.size() && !mapped; ++k) {
            if (kHighControls[k] == point) {
                bytes += static_cast<char>(0x80 + k);
                mapped = true;
            }
        }
        if (!mapped) bytes += "&#" + std::to_string(point) + ";";
    }
    return bytes;
}

}  // namespace tarn
