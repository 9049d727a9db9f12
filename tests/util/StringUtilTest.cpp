#include <gtest/gtest.h>

#include <string>

#include "util/StringUtil.h"

namespace tarn {
namespace {

// Each case also against a plain search of the lower-cased texts, which is
// what "ignoring case" means for these bytes.
size_t PlainFind(std::string_view text, std::string_view needle, size_t from) {
    if (needle.empty()) return std::string_view::npos;
    return ToLower(text).find(ToLower(needle), from);
}

TEST(FindNoCaseTest, FindsTheFirstPlaceAtOrAfterTheStartInAnyMixOfCapitals) {
    struct Case {
        std::string text, needle;
        size_t from, expected;
    };
    const Case cases[] = {
        {"<?xml?><QBXML>", "<qbxml", 0, 7},
        {"<?xml?><QbXmL>", "<QBXML", 0, 7},
        {"QUICKBOOKSINFO", "quickbooksinfo", 0, 0},
        {"xx qbfilename:", "QBFILENAME:", 0, 3},
        {"Qb qB QBX", "qbx", 0, 6},           // both cases of the first byte before the match
        {"abcABCabc", "ABC", 1, 3},
        {"abcABCabc", "abc", 4, 6},           // at the very end
        {"abcABCabc", "abc", 7, std::string::npos},
        {"abc", "abcd", 0, std::string::npos},  // longer than the text
        {"abc", "", 0, std::string::npos},
        {"abc", "a", 4, std::string::npos},     // start past the end
        {"\xfe<A\xfe<a", "<a\xfe", 0, 1},       // bytes that are no letters
        {"aaaaab", "AAB", 0, 3},                // a candidate that fails just before the match
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindNoCase(c.text, c.needle, c.from), c.expected) << c.text << " / " << c.needle;
        EXPECT_EQ(PlainFind(c.text, c.needle, c.from), c.expected) << c.text << " / " << c.needle;
    }
}

TEST(ReplaceCharTest, EveryMarkIsReplacedInPlaceAndAppendedTheSame) {
    const std::string FM(1, FieldMark);
    const struct {
        const char* name;
        std::string text;
        std::string to;
        std::string expected;
    } cases[] = {
        {"none", "abc", "\r\n", "abc"},
        {"empty text", "", "\r\n", ""},
        {"between lines", "a" + FM + "b" + FM + "c", "\r\n", "a\r\nb\r\nc"},
        {"first, last and twice in a row", FM + "a" + FM + FM, "\r\n", "\r\na\r\n\r\n"},
        {"only marks", FM + FM + FM, "\r\n", "\r\n\r\n\r\n"},
        {"one byte for one", "a" + FM + "b", "|", "a|b"},
        {"longer than two", "x" + FM + "y", "<br/>", "x<br/>y"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        ReplaceCharInPlace(text, FieldMark, c.to);
        EXPECT_EQ(text, c.expected) << c.name;
        std::string appended = "head:";
        AppendReplacingChar(appended, c.text, FieldMark, c.to);
        EXPECT_EQ(appended, "head:" + c.expected) << c.name;
    }
}

TEST(ReplaceCharTest, ALargeTextGrowsIntoTheRoomItsBufferHas) {
    std::string text;
    text.reserve(3 << 20);
    for (int line = 0; line < 20000; ++line) text += std::string(99, 'y') + FieldMark;
    const char* held = text.data();
    ReplaceCharInPlace(text, FieldMark, "\r\n");
    EXPECT_EQ(text.data(), held) << "copied into a second buffer";
    EXPECT_EQ(text.size(), 20000u * 101);
    EXPECT_EQ(text.substr(0, 101), std::string(99, 'y') + "\r\n");
}

}  // namespace
}  // namespace tarn
