#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport/SocketConnection.h"

namespace tarn {
namespace {

TEST(SocketConnectionTest, APieceIsAddedOnlyWhileTheRequestStaysWithinTheLimit) {
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        size_t limit;
        bool lastAdded;
        std::string partial;
    } cases[] = {
        {"up to the limit exactly", {"ab", "cd"}, 4, true, "abcd"},
        {"one byte past it", {"ab", "cde"}, 4, false, "ab"},
        {"a first piece past it", {"abcde"}, 4, false, ""},
        {"an empty piece at the limit", {"abcd", ""}, 4, true, "abcd"},
        {"nothing may be added with no room", {"", "a"}, 0, false, ""},
        {"bytes 31, 254 and 0 are bytes", {std::string("\x1f\xfe", 2), std::string(1, '\0')}, 3, true,
         std::string("\x1f\xfe\0", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketConnection connection;
        bool added = true;
        for (const std::string& piece : c.pieces) added = connection.Append(piece, c.limit);
        EXPECT_EQ(added, c.lastAdded);
        EXPECT_EQ(connection.Partial(), c.partial);
    }
}

TEST(SocketConnectionTest, TheRequestIsHandedOverWithoutACopyAndTheNextStartsEmpty) {
    SocketConnection connection;
    const std::string text(4096, 'q');
    ASSERT_TRUE(connection.Append(text, text.size()));
    const char* held = connection.Partial().data();
    const std::string taken = connection.TakeRequest();
    EXPECT_EQ(taken, text);
    EXPECT_EQ(taken.data(), held) << "the text was copied";
    EXPECT_EQ(connection.Partial(), "");
    // The limit counts the next request alone.
    EXPECT_TRUE(connection.Append("next", 4));
    EXPECT_EQ(connection.TakeRequest(), "next");
}

TEST(SocketConnectionTest, ADroppedRequestFreesItsMemory) {
    SocketConnection connection;
    ASSERT_TRUE(connection.Append(std::string(1 << 20, 'x'), 1 << 20));
    connection.DropRequest();
    EXPECT_EQ(connection.Partial(), "");
    EXPECT_LT(connection.Partial().capacity(), size_t{1} << 20);
}

TEST(SocketConnectionTest, PausingSaysWhetherReadingWasStillOn) {
    SocketConnection connection;
    EXPECT_FALSE(connection.Paused());
    EXPECT_TRUE(connection.Pause());
    EXPECT_FALSE(connection.Pause()) << "paused twice";
    EXPECT_TRUE(connection.Paused());
    connection.Resume();
    EXPECT_FALSE(connection.Paused());
    EXPECT_TRUE(connection.Pause());
}

}  // namespace
}  // namespace tarn
