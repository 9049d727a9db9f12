#include "platform/OperatorMessage.h"

namespace tarn {

std::optional<std::string> OperatorMessage::Get(char tag) const {
    for (const auto& [fieldTag, text] : fields_)
        if (fieldTag == tag) return text;
    return std::nullopt;
}

std::string OperatorMessage::Encode() const {
    std::string bytes;
    for (const auto& [tag, text] : fields_) {
        bytes += tag;
        bytes += std::to_string(text.size());
        bytes += ':';
        bytes += text;
    }
    return bytes;
}

std::optional<OperatorMessage> OperatorMessage::Decode(const std::string& bytes) {
    OperatorMessage message;
    size_t at = 0;
    while (at < bytes.size()) {
        char tag = bytes[at++];
        size_t length = 0;
        size_t digits = 0;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && digits < 10) {
            length = length * 10 + static_cast<size_t>(bytes[at++] - '0');
            ++digits;
        }
        if (digits == 0 || at >= bytes.size() || bytes[at] != ':') return std::nullopt;
        ++at;
        if (length > bytes.size() - at) return std::nullopt;
        message.Add(tag, bytes.substr(at, length));
        at += length;
    }
    return message;
}

}  // namespace tarn
