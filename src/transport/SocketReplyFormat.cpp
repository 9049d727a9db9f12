#include "transport/SocketReplyFormat.h"

#include "util/StringUtil.h"

namespace tarn {

std::string SocketReplyFormat::Header(size_t responseLength) {
    // The length counts the line ends before they become field marks.
    return std::to_string(responseLength + 2) + FieldMark;
}

std::string SocketReplyFormat::Block(std::string_view text) {
    std::string block;
    block.reserve(text.size());
    size_t from = 0;
    for (size_t lineEnd; (lineEnd = text.find("\r\n", from)) != std::string_view::npos; from = lineEnd + 2) {
        block.append(text, from, lineEnd - from);
        block += FieldMark;
    }
    block.append(text, from);
    return block;
}

std::string SocketReplyFormat::ErrorReply(float number, std::string_view message) {
    std::string reply = "ERROR: " + NumberText(number) + FieldMark;
    reply.append(message);
    reply += EndMarker;
    return reply;
}

std::string SocketReplyFormat::LoadingNotice() { return std::string("ERROR: 99") + EndMarker; }

}  // namespace tarn
