#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <ctime>

#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "platform/modShellandWait.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

using std::chrono::seconds;

// A local wall time on an ordinary day.
DateTime LocalTime(int hour, int minute, int second) {
    tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 15;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(mktime(&local));
}

// Outlives every wait below, holding none of the test's output streams.
const std::vector<std::string> kLongProgram{"sh", "-c", "exec sleep 2 </dev/null >/dev/null 2>&1"};

TEST(ShellAndWaitTest, WaitsForTheProgramWhileOtherEventsRun) {
    EventLoop loop;
    int ticks = 0;
    Timer other(loop, 20, true, [&] { ++ticks; });
    EXPECT_TRUE(ShellAndWait(loop, {"sh", "-c", "sleep 0.3; exit 3"}, 0));
    EXPECT_GE(ticks, 5);
}

TEST(ShellAndWaitTest, TheProgramGetsTheSignalsTheGatewayBlocksOrIgnores) {
    test::ScratchFolder scratch;
    std::string report = scratch / "signals";
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGHUP);
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    auto pipeAction = signal(SIGPIPE, SIG_IGN);
    EventLoop loop;
    EXPECT_TRUE(ShellAndWait(loop, {"sh", "-c", "grep -E '^Sig(Blk|Ign):' /proc/self/status > " + report}, 0));
    signal(SIGPIPE, pipeAction);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    std::string lines = scratch.Read("signals");
    // SIGHUP is bit 0 of the blocked mask, SIGPIPE bit 12 of the ignored one.
    auto mask = [&](const std::string& name) {
        size_t at = lines.find(name);
        return at == std::string::npos ? ~0ull : std::stoull(lines.substr(at + name.size()), nullptr, 16);
    };
    EXPECT_EQ(mask("SigBlk:") & 0x1, 0u) << lines;
    EXPECT_EQ(mask("SigIgn:") & 0x1000, 0u) << lines;
}

TEST(ShellAndWaitTest, AProgramThatOutlivesTheWaitIsReapedOnceItEnds) {
    test::ScratchFolder scratch;
    const std::string pidFile = scratch / "pid";
    EventLoop loop;
    EXPECT_TRUE(ShellAndWait(loop, {"sh", "-c", "echo $$ > " + pidFile + "; exec sleep 0.2"}, -1));
    // Looked at without being reaped: ECHILD once nothing is left of it.
    const auto reaped = [&] {
        const std::string pid = scratch.Read("pid");
        siginfo_t info{};
        return !pid.empty() && std::isdigit(static_cast<unsigned char>(pid[0])) &&
               waitid(P_PID, static_cast<id_t>(std::stoi(pid)), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
               errno == ECHILD;
    };
    EXPECT_TRUE(loop.RunUntil(reaped, loop.GetClock().Monotonic() + seconds(5)));
}

TEST(ShellAndWaitTest, AProgramThatCannotStartGivesFalse) {
    EventLoop loop;
    EXPECT_FALSE(ShellAndWait(loop, {"/nonexistent/editor", "file"}, 0));
    EXPECT_FALSE(ShellAndWait(loop, {}, 0));
}

TEST(ShellAndWaitTest, TheWaitLimitCountsWholeSecondsOfTheTimeOfDay) {
    struct Case {
        DateTime start;
        int32_t limit;
        seconds atLeast, atMost;
    };
    const Case cases[] = {
        {LocalTime(12, 0, 0), 2, seconds(2), seconds(3)},
        {LocalTime(12, 0, 0), -1, seconds(0), seconds(0)},
        // The deadline lies after midnight: reached at 00:00:02 of the next day.
        {LocalTime(23, 59, 58), 3, seconds(3), seconds(5)},
    };
    for (const Case& c : cases) {
        ManualClock clock(c.start);
        EventLoop loop(clock);
        EXPECT_TRUE(ShellAndWait(loop, kLongProgram, c.limit));
        auto waited = clock.Now() - c.start;
        EXPECT_GE(waited, c.atLeast) << c.limit;
        EXPECT_LE(waited, c.atMost) << c.limit;
    }
}

TEST(ShellAndWaitTest, QuittingTheLoopEndsTheWaitUnfinished) {
    ManualClock clock(LocalTime(9, 0, 0));
    EventLoop loop(clock);
    Timer quit(loop, 500, true, [&] { loop.Quit(); });
    EXPECT_FALSE(ShellAndWait(loop, kLongProgram, 100));
}

}  // namespace
}  // namespace tarn
