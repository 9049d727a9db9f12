#include "transport/SocketCodec.h"

#include <algorithm>
#include <cstring>

#include "util/StringUtil.h"

namespace tarn {

std::string SocketCodec::Header(size_t responseLength) {
    // The length counts the line ends before they become field marks.
    return std::to_string(responseLength + 2) + FieldMark;
}

std::string SocketCodec::Block(std::string_view text) {
    std::string block(text);
    BodyInPlace(block, std::max<size_t>(block.size(), 1));
    return block;
}

void SocketCodec::BodyInPlace(std::string& text, size_t blockSize, std::vector<size_t>* blockEnds) {
    char* const data = text.data();
    const size_t size = text.size();
    size_t kept = 0;
    const auto keep = [&](size_t from, size_t count) {
        if (kept != from) std::memmove(data + kept, data + from, count);
        kept += count;
    };
    // `from` runs over the whole text: a CR LF cut by a block boundary is
    // one field mark, at the end of the block that holds its CR, and the
    // next block goes on after its LF.
    size_t from = 0;
    for (size_t block = 0; block < size; block += blockSize) {
        const size_t end = std::min(size, block + blockSize);
        while (from < end) {
            const void* found = std::memchr(data + from, '\r', end - from);
            const size_t at = found == nullptr ? end : static_cast<size_t>(static_cast<const char*>(found) - data);
            keep(from, at - from);
            from = at;
            if (at == end) break;
            if (at + 1 < size && data[at + 1] == '\n') {
                data[kept++] = FieldMark;
                from = at + 2;
            } else {
                keep(at, 1);
                from = at + 1;
            }
        }
        if (blockEnds) blockEnds->push_back(kept);
    }
    text.resize(kept);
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
