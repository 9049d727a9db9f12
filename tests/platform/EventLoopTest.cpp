#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/epoll.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Lifetime.h"
#include "platform/Timer.h"

namespace tarn {
namespace {

class EventLoopTest : public ::testing::Test {
protected:
    ManualClock clock;
    EventLoop loop{clock};
    std::vector<std::string> log;
};

TEST_F(EventLoopTest, PostedCallsRunOnALaterPassInOrder) {
    loop.Post([&] {
        log.push_back("a");
        loop.Post([&] { log.push_back("c"); });
    });
    loop.Post([&] { log.push_back("b"); });
    EXPECT_TRUE(loop.ProcessPendingEvents());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    loop.ProcessPendingEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(loop.ProcessPendingEvents());
}

TEST_F(EventLoopTest, ManualClockTimerFiresOncePerIntervalOfSimulatedTime) {
    int ticks = 0;
    Timer timer(loop, 1000, true, [&] { ++ticks; });
    loop.RunFor(std::chrono::seconds(300));
    EXPECT_EQ(ticks, 300);
}

TEST_F(EventLoopTest, JumpingTheClockGivesOneTickNotABacklog) {
    int ticks = 0;
    Timer timer(loop, 1000, true, [&] { ++ticks; });
    clock.Advance(std::chrono::seconds(300));
    loop.ProcessPendingEvents();
    loop.ProcessPendingEvents();
    EXPECT_EQ(ticks, 1);
}

TEST_F(EventLoopTest, DisabledAndZeroIntervalTimersNeverFire) {
    int ticks = 0;
    Timer off(loop, 100, false, [&] { ++ticks; });
    Timer zero(loop, 0, true, [&] { ++ticks; });
    loop.RunFor(std::chrono::seconds(5));
    EXPECT_EQ(ticks, 0);
}

TEST_F(EventLoopTest, AnIdleTimerStaysEnabledButSleepsUntilItHasWorkAgain) {
    int ticks = 0;
    Timer timer(loop, 100, true, [&] { ++ticks; });
    timer.SetIdle(true);
    loop.RunFor(std::chrono::seconds(5));
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(timer.Enabled());
    // Work arrives 50 ms into an interval: the first tick is one interval
    // after it, and a second wake-up call does not put it off.
    loop.RunFor(std::chrono::milliseconds(50));
    timer.SetIdle(false);
    loop.RunFor(std::chrono::milliseconds(60));
    timer.SetIdle(false);
    loop.RunFor(std::chrono::milliseconds(40));
    EXPECT_EQ(ticks, 1);
    timer.SetIdle(true);
    timer.SetEnabled(true);
    loop.RunFor(std::chrono::seconds(1));
    EXPECT_EQ(ticks, 1) << "enabling an idle timer does not wake it";
    timer.SetEnabled(false);
    timer.SetIdle(false);
    loop.RunFor(std::chrono::seconds(1));
    EXPECT_EQ(ticks, 1) << "a disabled timer stays off when it has work";
}

TEST_F(EventLoopTest, AnObjectReleasedInItsOwnEventGoesOnlyOnceTheOutermostPassHasEnded) {
    struct Tracked {
        explicit Tracked(std::vector<std::string>& into) : log(into) {}
        ~Tracked() { log.push_back("released"); }
        std::vector<std::string>& log;
    };
    auto object = std::make_shared<Tracked>(log);
    loop.Post([&] {
        loop.ReleaseAtSafePoint(std::move(object));
        // A nested pass is no safe point: the handler that released it runs on.
        loop.ProcessPendingEvents();
        log.push_back("handler done");
    });
    loop.ProcessPendingEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"handler done", "released"}));
    // Outside any pass there is nobody to protect: it goes at once.
    auto other = std::make_shared<Tracked>(log);
    loop.ReleaseAtSafePoint(std::move(other));
    EXPECT_EQ(log.back(), "released");
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(EventLoopTest, ALifetimeTellsWhetherItsObjectSurvivedAndDropsItsPostedCallsOnceItIsGone) {
    auto owner = std::make_unique<Lifetime>();
    const Lifetime::Token token = owner->Watch();
    owner->Post(loop, [&] { log.push_back("kept"); });
    loop.ProcessPendingEvents();
    owner->Post(loop, [&] { log.push_back("dropped"); });
    EXPECT_FALSE(token.Gone());
    owner.reset();
    EXPECT_TRUE(token.Gone());
    loop.ProcessPendingEvents();
    EXPECT_EQ(log, std::vector<std::string>{"kept"});
}

TEST_F(EventLoopTest, TimerIsNotReenteredWhileItsHandlerRunsNested) {
    int outer = 0, other = 0;
    Timer other_timer(loop, 100, true, [&] { ++other; });
    Timer slow(loop, 100, true, [&] {
        ++outer;
        loop.RunFor(std::chrono::seconds(1));  // the handler waits, letting events run
    });
    loop.RunFor(std::chrono::milliseconds(150));
    EXPECT_EQ(outer, 1);
    EXPECT_GE(other, 10);
    EXPECT_GE(loop.Depth(), 0);
}

TEST_F(EventLoopTest, DepthTellsAHandlerThatItRunsNested) {
    int seen = -1;
    loop.Post([&] {
        loop.Post([&] { seen = loop.Depth(); });
        loop.ProcessPendingEvents();
    });
    loop.ProcessPendingEvents();
    EXPECT_EQ(seen, 2);
}

TEST_F(EventLoopTest, FdReadinessIsDeliveredAndAWatchRemovedEarlierInThePassIsNot) {
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    ASSERT_EQ(write(a[1], "x", 1), 1);
    ASSERT_EQ(write(b[1], "y", 1), 1);
    int calls = 0;
    auto handler = [&](int self, int other) {
        return [&, self, other](uint32_t events) {
            EXPECT_TRUE(events & EPOLLIN);
            char c;
            ASSERT_EQ(read(self, &c, 1), 1);
            ++calls;
            loop.UnwatchFd(other);
        };
    };
    loop.WatchFd(a[0], EPOLLIN, handler(a[0], b[0]));
    loop.WatchFd(b[0], EPOLLIN, handler(b[0], a[0]));
    loop.ProcessPendingEvents();
    EXPECT_EQ(calls, 1);
    for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

TEST_F(EventLoopTest, RunUntilStopsAtTheDeadlineOfSimulatedTime) {
    MonoTime start = clock.Monotonic();
    EXPECT_FALSE(loop.RunUntil([] { return false; }, start + std::chrono::seconds(10)));
    EXPECT_EQ(clock.Monotonic() - start, std::chrono::seconds(10));
}

TEST_F(EventLoopTest, TimerDestroyedByAnEarlierHandlerOfThePassDoesNotFire) {
    int fired = 0;
    std::unique_ptr<Timer> second;
    Timer first(loop, 100, true, [&] { second.reset(); });
    second = std::make_unique<Timer>(loop, 100, true, [&] { ++fired; });
    clock.Advance(std::chrono::milliseconds(100));
    loop.ProcessPendingEvents();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(second, nullptr);
}

}  // namespace
}  // namespace tarn
