#include "transport/SocketCodec.h"

#include "util/StringUtil.h"

namespace tarn {

std::string SocketCodec::Header(size_t responseLength) {
    // The length counts the line ends before they become field marks.
    return std::to_string(responseLength + 2) + FieldMark;
}

std::string SocketCodec::Block(std::string_view text) {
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

std::string SocketCodec::ErrorReply(float number, std::string_view message) {
    std::string reply = "ERROR: " + NumberText(number) + FieldMark;
    reply.append(message);
    reply += EndMarker;
    return reply;
}

SocketCodec::Piece SocketCodec::NextPiece(std::string_view received, size_t from) {
    const size_t marker = received.find(EndMarker, from);
    if (marker == std::string_view::npos) return {received.substr(from), false, received.size()};
    return {received.substr(from, marker - from), true, marker + 1};
}

std::string SocketCodec::LoadingNotice() { return std::string("ERROR: 99") + EndMarker; }

}  // namespace tarn
