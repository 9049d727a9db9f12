#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/FrontEnd.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"

namespace tarn {
namespace {

TEST(FrontEndStatusTest, LinesAreFlushedOncePerPassAndAtOnceAfterAQuietSecond) {
    ManualClock clock;
    EventLoop loop(clock);
    std::vector<std::string> shown;
    int flushes = 0;
    FrontEnd front(std::cout, std::cerr, nullptr, [&](DateTime, const std::string& sText) { shown.push_back(sText); });
    front.FlushStatus = [&] { ++flushes; };
    const FrontEnd::StatusShown show = FrontEnd::StatusShownOnLoop(loop, front);

    show(clock.Now(), "a");  // the first line: at once
    EXPECT_EQ(flushes, 1);
    show(clock.Now(), "b");
    show(clock.Now(), "c");
    EXPECT_EQ(flushes, 1);  // the rest of the pass: once, when it ends
    loop.ProcessPendingEvents();
    EXPECT_EQ(flushes, 2);
    loop.ProcessPendingEvents();
    EXPECT_EQ(flushes, 2);

    clock.Advance(std::chrono::milliseconds(999));
    show(clock.Now(), "d");
    EXPECT_EQ(flushes, 2);
    loop.ProcessPendingEvents();
    EXPECT_EQ(flushes, 3);

    clock.Advance(std::chrono::seconds(1));
    show(clock.Now(), "e");  // after a quiet second: at once again
    EXPECT_EQ(flushes, 4);
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(FrontEndStatusTest, AFrontEndWithoutAFlushShowsItsLinesAsTheyCome) {
    EventLoop loop;
    std::vector<std::string> shown;
    FrontEnd front(std::cout, std::cerr, nullptr, [&](DateTime, const std::string& sText) { shown.push_back(sText); });
    FrontEnd::StatusShownOnLoop(loop, front)(DateTime{}, "a");
    EXPECT_EQ(shown, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace tarn
