#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "qbsim/QbText.h"
#include "util/Windows1252.h"

namespace tarn::test {
namespace {

// Cents as QuickBooks writes an amount: two decimals, a sign only below zero.
TEST(QbTextAmount, WritesCentsWithTwoDecimals) {
    const struct {
        int64_t cents;
        const char* text;
    } cases[] = {
        {0, "0.00"},       {5, "0.05"},       {-5, "-0.05"},          {100, "1.00"},
        {12345, "123.45"}, {-12345, "-123.45"}, {999999999999999, "9999999999999.99"},
        {std::numeric_limits<int64_t>::min(), "-92233720368547758.08"},
    };
    for (const auto& c : cases) EXPECT_EQ(QbText::Amount(c.cents), c.text) << c.cents;
}

// The in-place conversion of a reply gives exactly the bytes of the copying
// one, wherever characters shrink, keep their size or grow into references.
TEST(QbTextEncoding, ConvertsInPlaceAsTheCopyingConversion) {
    const std::string long1252(300, 'a');
    const struct {
        const char* title;
        std::string utf8;
    } cases[] = {
        {"plain ASCII", "<Name>Acme</Name>\r\n"},
        {"empty", ""},
        {"Latin-1 letters shrink", "<Name>Caf\xC3\xA9 M\xC3\xBCller</Name>"},
        {"code page characters shrink", "\xE2\x82\xAC 5 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"a reference first grows at once", "\xE4\xB8\xAD<Name>x</Name>"},
        {"a reference after shrinking fits", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE4\xB8\xAD!"},
        {"growth after a long text", long1252 + "\xF0\x9F\x98\x80" + long1252 + "\xC3\xA9"},
        {"malformed bytes stay", "a\xC3(b\xE2\x82 \xFF\x80z"},
        {"text ends inside a sequence", "end\xE2\x82"},
    };
    for (const auto& c : cases) {
        std::string text = c.utf8;
        QbText::ToWindows1252(text);
        EXPECT_EQ(text, Windows1252::FromUtf8(c.utf8)) << c.title;
    }
}

// Stamps in local time with the zone's offset, west and east of UTC and on
// a half hour, at the ends of a year and of a day.
TEST(QbTextDateTime, WritesLocalTimeWithItsOffset) {
    const char* const saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    const struct {
        const char* zone;
        int64_t seconds;
        const char* expected;
    } cases[] = {
        {"<-08>8", 1197303312, "2007-12-10T08:15:12-08:00"},
        {"<-08>8", 0, "1969-12-31T16:00:00-08:00"},
        {"<+0530>-5:30", 1199125799, "2007-12-31T23:59:59+05:30"},
        {"UTC0", 1230767999, "2008-12-31T23:59:59+00:00"},
        {"UTC0", 253402300800, "10000-01-01T00:00:00+00:00"},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        EXPECT_EQ(QbText::DateTime(c.seconds), c.expected) << c.zone << " " << c.seconds;
    }
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace tarn::test
