#include "util/Windows1252.h"

#include <gtest/gtest.h>

#include <string>

namespace tarn {
namespace {

TEST(Windows1252Test, EveryByteSurvivesTheWayToUtf8AndBack) {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
    EXPECT_EQ(Windows1252::FromUtf8(Windows1252::ToUtf8(bytes)), bytes);
}

TEST(Windows1252Test, TheCodePageMapsItsHighBytes) {
    EXPECT_EQ(Windows1252::ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
    EXPECT_EQ(Windows1252::ToUtf8("\xFE"), "\xC3\xBE");      // the field mark, as a letter
    EXPECT_EQ(Windows1252::ToUtf8("\x81"), "\xC2\x81");      // undefined: its C1 control
    EXPECT_EQ(Windows1252::FromUtf8("\xE2\x98\x83"), "&#9731;");  // outside the code page
}

TEST(Windows1252Test, OnlyADeclarationWithAnEncodingOrAByteOrderMarkDeclaresOne) {
    struct Case {
        const char* xml;
        bool declares;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><A/>", true},
        {"\r\n <?xml version=\"1.0\" encoding=\"utf-8\"?><A/>", true},
        {"\xEF\xBB\xBF<A/>", true},
        {"<?xml version=\"1.0\"?><A/>", false},
        {"<A encoding=\"x\"/>", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Windows1252::DeclaresEncoding(c.xml), c.declares) << c.xml;
}

}  // namespace
}  // namespace tarn
