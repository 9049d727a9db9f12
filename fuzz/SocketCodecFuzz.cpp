// The socket request assembler and reply codec on any bytes. Requests: the
// bytes cut into chunks anywhere (the first input byte picks the chunk size)
// assemble into exactly the requests the end markers delimit in the whole.
// Replies: a framed response reads back as the response, and its header
// counts it.
#include "FuzzSupport.h"
#include "transport/SocketCodec.h"

#include <vector>

namespace {

using tarn::SocketCodec;

// The requests of `received` as a connection assembles them chunk by chunk;
// the last one still open is left out.
std::vector<std::string> Assemble(std::string_view received, size_t chunkSize) {
    std::vector<std::string> requests;
    std::string open;
    for (size_t chunkStart = 0; chunkStart < received.size(); chunkStart += chunkSize) {
        const std::string_view chunk = received.substr(chunkStart, chunkSize);
        for (size_t from = 0; from < chunk.size();) {
            const SocketCodec::Piece piece = SocketCodec::NextPiece(chunk, from);
            open.append(piece.Text);
            if (piece.EndsRequest) {
                requests.push_back(open);
                open.clear();
            }
            if (piece.Next <= from) tarn::fuzz::Finding("NextPiece did not move on", received);
            from = piece.Next;
        }
    }
    return requests;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string input = tarn::fuzz::Input(data + 1, size - 1);
    const size_t chunkSize = 1 + data[0] % 64;

    std::vector<std::string> expected;
    size_t start = 0;
    for (size_t marker; (marker = input.find(SocketCodec::EndMarker, start)) != std::string::npos; start = marker + 1)
        expected.push_back(input.substr(start, marker - start));
    if (Assemble(input, chunkSize) != expected) tarn::fuzz::Finding("chunked requests assemble differently", input);

    // A response holds neither marker; what the codec makes of it must read back.
    if (input.find(SocketCodec::EndMarker) != std::string::npos || input.find(SocketCodec::FieldMark) != std::string::npos)
        return 0;
    const std::string reply = SocketCodec::Header(input.size()) + SocketCodec::Block(input) + SocketCodec::EndMarker;
    const size_t headerEnd = reply.find(SocketCodec::FieldMark);
    if (headerEnd == std::string::npos || reply.back() != SocketCodec::EndMarker)
        tarn::fuzz::Finding("a reply without its header or end marker", input);
    if (reply.substr(0, headerEnd) != std::to_string(input.size() + 2)) tarn::fuzz::Finding("a wrong length header", input);
    std::string body;
    for (char c : std::string_view(reply).substr(headerEnd + 1, reply.size() - headerEnd - 2))
        body += c == SocketCodec::FieldMark ? std::string("\r\n") : std::string(1, c);
    if (body != input) tarn::fuzz::Finding("a reply that does not read back as its response", input);
    const std::string error = SocketCodec::ErrorReply(1024, input);
    if (!error.starts_with("ERROR: 1024") || error.back() != SocketCodec::EndMarker)
        tarn::fuzz::Finding("an error reply out of form", input);
    return 0;
}
