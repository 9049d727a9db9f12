#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// The wire form of the socket protocol, apart from any connection. A request
// is its text and the end marker (received in chunks that may hold part of
// one request or several); a reply is either the header (the response length + 2 in decimal
// and a field mark), the response in blocks with every CR LF turned into a
// field mark, and the end marker; or the error form "ERROR: ", the number, a
// field mark, the message as it is, and the end marker. The loading notice
// comes before a reply, as a frame of its own.
class SocketCodec {
public:
    static constexpr char EndMarker = '\x1f';
    static constexpr char FieldMark = '\xfe';

    // The header of a reply whose response text has `responseLength` characters.
    static std::string Header(size_t responseLength);
    // One block of the response text, its CR LF pairs turned into field marks.
    static std::string Block(std::string_view text);
    // Turns the whole response text into the reply's body in place, as
    // Block does to each of its blocks of `blockSize` characters, without a
    // copy. Every CR LF becomes one field mark, also one cut by a block
    // boundary (its field mark ends the block that holds the CR). With
    // `blockEnds`, the end of each block in the body is added to it.
    static void BodyInPlace(std::string& text, size_t blockSize, std::vector<size_t>* blockEnds = nullptr);
    static std::string ErrorReply(float number, std::string_view message);
    // The notice that QuickBooks is still loading: "ERROR: 99" and the end
    // marker, with no field mark; the answer follows later.
    static std::string LoadingNotice();

    // The next piece of received bytes from `from` on: the text up to the
    // next end marker, which ends a request, or all that is left, which
    // continues one. `Next` is where the piece after it begins.
    struct Piece {
        std::string_view Text;
        bool EndsRequest = false;
        size_t Next = 0;
    };
    static Piece NextPiece(std::string_view received, size_t from);
};

}  // namespace tarn
