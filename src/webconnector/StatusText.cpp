#include "webconnector/StatusText.h"

namespace tarn {

std::string StatusText::Outside(std::string_view text, size_t limit) {
    const bool cut = text.size() > limit;
    if (cut) {
        size_t end = limit;
        // Back to the start of the UTF-8 character the cut falls in.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    std::string shown;
    shown.reserve(text.size() + 3);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 0x0F];
        } else {
            shown += c;
        }
    }
    if (cut) shown += "...";
    return shown;
}

}  // namespace tarn
