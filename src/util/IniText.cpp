#include "util/IniText.h"

#include <cstdint>

#include "util/Utf8.h"

namespace tarn {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

// The code point of the UTF-8 sequence at `at` and its length; a byte that
// starts no valid sequence is one Latin-1 character.
std::pair<uint32_t, size_t> NextCodePoint(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 1;
    if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
    }
    if (length == 1 || at + length > text.size()) return {lead, 1};
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {lead, 1};
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return {lead, 1};
    return {code, length};
}

void AppendUnit(std::string& out, uint32_t unit, bool littleEndian) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    out += littleEndian ? low : high;
    out += littleEndian ? high : low;
}

std::optional<std::string> DecodeUtf16(std::string_view bytes, bool littleEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const auto unitAt = [&](size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return littleEndian ? static_cast<uint32_t>(first | (second << 8)) : static_cast<uint32_t>((first << 8) | second);
    };
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t code = unitAt(i);
        if (code >= 0xDC00 && code < 0xE000) return std::nullopt;
        if (code >= 0xD800 && code < 0xDC00) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            const uint32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        if (code == 0) return std::nullopt;
        AppendUtf8(text, code);
    }
    return text;
}

}  // namespace

IniText::Form IniText::FormOf(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark)) return Form::Utf8WithMark;
    if (bytes.starts_with(kUtf16LEMark)) return Form::Utf16LE;
    if (bytes.starts_with(kUtf16BEMark)) return Form::Utf16BE;
    return Form::Plain;
}

std::optional<std::string> IniText::Decode(std::string_view bytes, Form form) {
    switch (form) {
        case Form::Utf16LE:
            return DecodeUtf16(bytes.substr(kUtf16LEMark.size()), true);
        case Form::Utf16BE:
            return DecodeUtf16(bytes.substr(kUtf16BEMark.size()), false);
        case Form::Utf8WithMark:
            bytes.remove_prefix(kUtf8Mark.size());
            break;
        case Form::Plain:
            break;
    }
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(bytes);
}

std::string IniText::Encode(std::string_view text, Form form) {
    switch (form) {
        case Form::Plain:
            return std::string(text);
        case Form::Utf8WithMark:
            return std::string(kUtf8Mark) + std::string(text);
        case Form::Utf16LE:
        case Form::Utf16BE:
            break;
    }
    const bool littleEndian = form == Form::Utf16LE;
    std::string bytes(littleEndian ? kUtf16LEMark : kUtf16BEMark);
    for (size_t at = 0; at < text.size();) {
        const auto [code, length] = NextCodePoint(text, at);
        at += length;
        if (code >= 0x10000) {
            AppendUnit(bytes, 0xD800 + ((code - 0x10000) >> 10), littleEndian);
            AppendUnit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF), littleEndian);
        } else {
            AppendUnit(bytes, code, littleEndian);
        }
    }
    return bytes;
}

}  // namespace tarn
