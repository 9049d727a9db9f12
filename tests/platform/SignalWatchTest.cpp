#include <gtest/gtest.h>

#include <signal.h>

#include <vector>

#include "platform/EventLoop.h"
#include "platform/SignalWatch.h"

namespace tarn {
namespace {

TEST(SignalWatchTest, SignalsArriveAsLoopEventsAndTheMaskComesBack) {
    EventLoop loop;
    std::vector<int> seen;
    {
        SignalWatch watch(loop, {SIGHUP, SIGTERM}, [&](int signal) { seen.push_back(signal); });
        raise(SIGHUP);
        EXPECT_TRUE(seen.empty());  // not in the middle of anything
        raise(SIGTERM);
        loop.ProcessPendingEvents();
        EXPECT_EQ(seen, (std::vector<int>{SIGHUP, SIGTERM}));
    }
    sigset_t now;
    sigprocmask(SIG_SETMASK, nullptr, &now);
    EXPECT_FALSE(sigismember(&now, SIGHUP));
    EXPECT_FALSE(sigismember(&now, SIGTERM));
}

}  // namespace
}  // namespace tarn
