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

}  // namespace
}  // namespace tarn
