#include "webconnector/WebConnectorText.h"

#include <charconv>

#include "util/StringUtil.h"
#include "util/Windows1252.h"

namespace tarn {

namespace {

// Whether the XML declaration at the start names UTF-8.
bool DeclaresUtf8(std::string_view xml) {
    if (!Windows1252::DeclaresEncoding(xml)) return false;
    const size_t end = xml.find("?>");
    const std::string_view declaration = xml.substr(0, end);
    return FindNoCase(declaration, "utf-8") != std::string::npos || FindNoCase(declaration, "utf8") != std::string::npos;
}

}  // namespace

std::string WebConnectorText::Outgoing(std::string_view request) {
    if (DeclaresUtf8(request)) return std::string(request);
    return Windows1252::ToUtf8(request);
}

std::string WebConnectorText::Incoming(std::string_view response) {
    const std::string bytes = Windows1252::FromUtf8(response);
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text += '\r';
        text += bytes[i];
    }
    return text;
}

uint32_t WebConnectorText::HResultNumber(std::string_view text, uint32_t fallback) {
    text = TrimBlanks(text);
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) {
        uint32_t number = 0;
        auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), number, 16);
        return error == std::errc() && end == text.data() + text.size() ? number : fallback;
    }
    int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < INT32_MIN || number > UINT32_MAX)
        return fallback;
    return static_cast<uint32_t>(number);
}

}  // namespace tarn
