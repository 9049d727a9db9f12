#include "util/StringUtil.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string.h>

namespace tarn {

namespace {

char LowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ToLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerByte);
    return lower;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerByte(x) == LowerByte(y); });
}

size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
    if (needle.empty() || from > text.size() || text.size() - from < needle.size()) {
        return std::string_view::npos;
    }
    // Candidates are the places of the needle's first byte, in either case,
    // found with a library search each; only there is the rest compared.
    const char lower = LowerByte(needle[0]);
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
    const size_t last = text.size() - needle.size();
    const auto next = [&](char c, size_t at) {
        const void* found = std::memchr(text.data() + at, c, last + 1 - at);
        return found == nullptr ? std::string_view::npos
                                : static_cast<size_t>(static_cast<const char*>(found) - text.data());
    };
    size_t atLower = next(lower, from);
    size_t atUpper = upper == lower ? std::string_view::npos : next(upper, from);
    while (atLower != std::string_view::npos || atUpper != std::string_view::npos) {
        const bool takeLower = atLower < atUpper;
        const size_t at = takeLower ? atLower : atUpper;
        if (EqualsNoCase(text.substr(at + 1, needle.size() - 1), needle.substr(1))) return at;
        if (at == last) break;
        if (takeLower) atLower = next(lower, at + 1);
        else atUpper = next(upper, at + 1);
    }
    return std::string_view::npos;
}

std::string ReplaceNoCase(std::string_view text, std::string_view needle, std::string_view replacement) {
    std::string result;
    size_t from = 0;
    for (size_t at = FindNoCase(text, needle); at != std::string_view::npos; at = FindNoCase(text, needle, from)) {
        result.append(text.substr(from, at - from)).append(replacement);
        from = at + needle.size();
    }
    result.append(text.substr(from));
    return result;
}

std::string_view TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

namespace {

// Whether a character is one of the five XML metacharacters.
constexpr auto kXmlSpecial = [] {
    std::array<bool, 256> special{};
    for (const unsigned char c : std::string_view("&<>\"'")) special[c] = true;
    return special;
}();

}  // namespace

void AppendEscapedXml(std::string& text, std::string_view value) {
    size_t plain = 0;  // where the text not yet appended begins
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (!kXmlSpecial[static_cast<unsigned char>(c)]) continue;
        text.append(value.data() + plain, i - plain);
        switch (c) {
            case '&': text += "&amp;"; break;
            case '<': text += "&lt;"; break;
            case '>': text += "&gt;"; break;
            case '"': text += "&quot;"; break;
            default: text += "&apos;";
        }
        plain = i + 1;
    }
    text.append(value.data() + plain, value.size() - plain);
}

void AppendXmlStartTag(std::string& text, std::string_view name,
                       const std::vector<std::pair<std::string, std::string>>& attributes) {
    text += '<';
    text += name;
    for (const auto& [key, value] : attributes) {
        text += ' ';
        text += key;
        text += "=\"";
        AppendEscapedXml(text, value);
        text += '"';
    }
}

std::string EscapeXml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    AppendEscapedXml(escaped, text);
    return escaped;
}

std::string NumberText(double number) {
    if (std::nearbyint(number) == number) return std::to_string(static_cast<long long>(number));
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

void ReplaceCharInPlace(std::string& text, char from, std::string_view to) {
    const size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), from));
    if (count == 0) return;
    size_t end = text.size();  // of the part not yet moved
    text.resize(text.size() + count * (to.size() - 1));
    char* data = text.data();
    size_t write = end + count * (to.size() - 1);
    while (end > 0) {
        const void* mark = memrchr(data, from, end);
        const size_t start = mark ? static_cast<size_t>(static_cast<const char*>(mark) - data) + 1 : 0;
        write -= end - start;
        std::memmove(data + write, data + start, end - start);
        if (!mark) break;
        write -= to.size();
        std::memcpy(data + write, to.data(), to.size());
        end = start - 1;
    }
}

void AppendReplacingChar(std::string& text, std::string_view value, char from, std::string_view to) {
    for (size_t start = 0; start <= value.size();) {
        const size_t mark = value.find(from, start);
        text.append(value, start, mark == std::string_view::npos ? std::string_view::npos : mark - start);
        if (mark == std::string_view::npos) return;
        text.append(to);
        start = mark + 1;
    }
}

}  // namespace tarn
