#include "transport/SocketCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn {
namespace {

const std::string EM(1, SocketCodec::EndMarker);
const std::string FM(1, SocketCodec::FieldMark);

// Every piece of one received chunk, as "text|" for a piece that ends a
// request and "text" for one that continues.
std::vector<std::string> Pieces(const std::string& received) {
    std::vector<std::string> pieces;
    for (size_t from = 0; from < received.size();) {
        const SocketCodec::Piece piece = SocketCodec::NextPiece(received, from);
        pieces.push_back(std::string(piece.Text) + (piece.EndsRequest ? "|" : ""));
        from = piece.Next;
    }
    return pieces;
}

TEST(SocketCodecTest, AChunkIsCutAtEveryEndMarker) {
    const struct {
        std::string received;
        std::vector<std::string> pieces;
    } cases[] = {
        {"<Rq>", {"<Rq>"}},
        {"<Rq/>" + EM, {"<Rq/>|"}},
        {"A" + EM + "B" + EM, {"A|", "B|"}},
        {"A" + EM + "B", {"A|", "B"}},
        {EM, {"|"}},
        {"P" + EM + EM + "Q" + EM, {"P|", "|", "Q|"}},
        {"x" + FM + "y" + EM, {"x" + FM + "y|"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Pieces(c.received), c.pieces) << c.received;
}

TEST(SocketCodecTest, TheFramesAreThoseTheClientsRead) {
    EXPECT_EQ(SocketCodec::Header(5), "7" + FM);
    EXPECT_EQ(SocketCodec::Block("<A>\r\n<B/>\r\n</A>"), "<A>" + FM + "<B/>" + FM + "</A>");
    EXPECT_EQ(SocketCodec::Block("lone\rcr\nlf"), "lone\rcr\nlf");
    EXPECT_EQ(SocketCodec::ErrorReply(1024, "bad\r\nrequest"), "ERROR: 1024" + FM + "bad\r\nrequest" + EM);
    EXPECT_EQ(SocketCodec::ErrorReply(-196347, ""), "ERROR: -196347" + FM + EM);
    EXPECT_EQ(SocketCodec::LoadingNotice(), "ERROR: 99" + EM);
}

TEST(SocketCodecTest, EveryLineEndIsOneFieldMarkWhereverTheBlocksAreCut) {
    const struct {
        std::string text;
        size_t blockSize;
        std::string body;
        std::vector<size_t> blockEnds;
    } cases[] = {
        {"ab\r\ncd", 10, "ab" + FM + "cd", {5}},
        // The pair cut by the boundary: its field mark ends the block of its CR.
        {"abc\r\nd", 4, "abc" + FM + "d", {4, 5}},
        {"a\r\nb\r\nc", 2, "a" + FM + "b" + FM + "c", {2, 3, 4, 5}},
        {"\r\n\r\n", 1, FM + FM, {1, 1, 2, 2}},
        // Lone CR and LF, also at a boundary, stay.
        {"a\r", 2, "a\r", {2}},
        {"ab\r\rc\n", 3, "ab\r\rc\n", {3, 6}},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        std::vector<size_t> blockEnds;
        SocketCodec::BodyInPlace(text, c.blockSize, &blockEnds);
        EXPECT_EQ(text, c.body) << c.text << " / " << c.blockSize;
        EXPECT_EQ(blockEnds, c.blockEnds) << c.text << " / " << c.blockSize;
    }
}

}  // namespace
}  // namespace tarn
