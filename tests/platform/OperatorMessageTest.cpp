#include <gtest/gtest.h>

#include "platform/OperatorMessage.h"

namespace tarn {
namespace {

TEST(OperatorMessageTest, AnyBytesSurviveTheRoundTrip) {
    OperatorMessage message;
    message.Add('N', "mnuToolsHist");
    message.Add('I', std::string("a:b\r\n\xFE\x1F\0z", 10));
    message.Add('E', "");
    std::optional<OperatorMessage> back = OperatorMessage::Decode(message.Encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Get('N'), "mnuToolsHist");
    EXPECT_EQ(back->Get('I'), std::string("a:b\r\n\xFE\x1F\0z", 10));
    EXPECT_EQ(back->Get('E'), "");
    EXPECT_EQ(back->Get('X'), std::nullopt);
}

TEST(OperatorMessageTest, MalformedBytesAreRefused) {
    for (const char* bytes : {"N", "N12", "N5:abc", "Nx:abc", "N99999999999:a", "N3abc"}) {
        EXPECT_FALSE(OperatorMessage::Decode(bytes)) << bytes;
    }
    EXPECT_TRUE(OperatorMessage::Decode(""));
}

}  // namespace
}  // namespace tarn
