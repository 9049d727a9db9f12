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

}  // namespace
}  // namespace tarn
