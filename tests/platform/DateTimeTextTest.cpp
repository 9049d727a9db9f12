#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/DateTimeText.h"
#include "platform/ProgramVersion.h"
#include "TarnVersion.h"

namespace tarn {
namespace {

// Runs the test in UTC and puts the caller's zone back afterwards.
class DateTimeTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        savedZone_ = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (savedZone_) {
            setenv("TZ", savedZone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> savedZone_;
};

TEST_F(DateTimeTextTest, WritesMonthDayYearAndATwelveHourClock) {
    using namespace std::chrono;
    struct Case {
        sys_days day;
        seconds time;
        const char* expected;
    } cases[] = {
        {2007y / 12 / 10, hours(10) + minutes(35) + seconds(12), "12/10/2007 10:35:12 AM"},
        {2007y / 1 / 5, seconds(0), "1/5/2007 12:00:00 AM"},
        {2024y / 2 / 29, hours(12), "2/29/2024 12:00:00 PM"},
        {1999y / 12 / 31, hours(23) + minutes(59) + seconds(59), "12/31/1999 11:59:59 PM"},
        {2010y / 7 / 4, hours(13) + minutes(5) + seconds(9), "7/4/2010 1:05:09 PM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateTimeText(DateTime(c.day) + c.time + milliseconds(999)), c.expected);
    }
}

TEST(ProgramVersionTest, IsTheProjectVersion) {
    const std::string expected = std::to_string(TARN_VERSION_MAJOR) + "." + std::to_string(TARN_VERSION_MINOR) + "." +
                                 std::to_string(TARN_VERSION_PATCH);
    EXPECT_EQ(ProgramVersion::Text(), expected);
    EXPECT_EQ(ProgramVersion::Text().find_first_not_of("0123456789."), std::string::npos);
}

}  // namespace
}  // namespace tarn
