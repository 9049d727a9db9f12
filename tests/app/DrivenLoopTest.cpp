#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/frmMain.h"
#include "net/CSocketServer.h"
#include "platform/EventLoop.h"
#include "platform/InstanceMarker.h"
#include "platform/Timer.h"
#include "support/RecordingPorts.h"
#include "support/ScopedEnv.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedProcessor.h"

namespace tarn {
namespace {

constexpr char EM = '\x1f';

// A second loop of the kind a GUI toolkit runs: it sleeps in its own poll()
// on the gateway loop's descriptor (and its own client socket) for as long as
// the gateway loop's timeout says, then gives the gateway loop one no-wait
// step. It counts its wake-ups, so a test sees that it slept.
class MinimalOutsideLoop {
public:
    explicit MinimalOutsideLoop(EventLoop& loop) : loop_(loop) {}

    // Runs until `done` holds or `limit` has passed; the client socket `fd`
    // is read into `received` whenever it is readable.
    bool RunUntil(int fd, std::string& received, const std::function<bool()>& done, std::chrono::seconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd fds[2] = {{loop_.BackendFd(), POLLIN, 0}, {fd, POLLIN, 0}};
            int timeout = loop_.BackendTimeout();
            if (timeout < 0 || timeout > 1000) timeout = 1000;
            ::poll(fds, 2, timeout);
            ++Wakeups;
            if (fds[1].revents & POLLIN) {
                char buffer[4096];
                ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got > 0) received.append(buffer, static_cast<size_t>(got));
            }
            loop_.RunNoWait();
        }
        return true;
    }

    int Wakeups = 0;

private:
    EventLoop& loop_;
};

class DrivenLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string root = scratch.Path().string();
        scratch.Write("trn.ini", "[General]\r\nHistPath=" + root + "/History\r\nStatusPath=" + root +
                                     "\r\n[Communication]\r\nFolder=0\r\nSocket=1\r\nSocketPort=0\r\n"
                                     "SocketAddress=127.0.0.1\r\n");
        ASSERT_TRUE(marker.IsFirstInstance());
        form = std::make_unique<frmMain>(loop, ports, marker, std::vector<std::string>{"-ini", scratch / "trn.ini"},
                                         factory);
        ASSERT_TRUE(form->Form_Load());
        ASSERT_TRUE(form->oSocketServer);
    }
    void TearDown() override {
        if (client >= 0) close(client);
    }

    void Connect() {
        client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(form->oSocketServer->ServerPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }

    test::ScratchFolder scratch;
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", (scratch / "config").c_str()};
    EventLoop loop;
    test::RecordingPorts ports;
    InstanceMarker marker{scratch / "run"};
    std::shared_ptr<ScriptedProcessor> qb = std::make_shared<ScriptedProcessor>();
    RequestProcessorFactory factory = ScriptedProcessor::FactoryFor(qb);
    std::unique_ptr<frmMain> form;
    int client = -1;
};

TEST_F(DrivenLoopTest, ASocketRequestIsAnsweredWhileAnotherLoopDrivesTheGatewayLoop) {
    Connect();
    std::string request = std::string("<QBXML><QBXMLMsgsRq/></QBXML>") + EM;
    ASSERT_EQ(send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string received;
    MinimalOutsideLoop outside(loop);
    ASSERT_TRUE(outside.RunUntil(client, received, [&] { return !received.empty() && received.back() == EM; },
                                 std::chrono::seconds(20)));
    EXPECT_NE(received.find("<QBXML>"), std::string::npos) << received;
    EXPECT_EQ(qb->Count(ScriptedProcessor::Call::ProcessRequest), 1);
}

TEST(EventLoopDriving, TheTimeoutSaysWhenTheLoopHasWorkAndTheStepRunsItWithoutWaiting) {
    ManualClock clock;
    EventLoop loop(clock);
    EXPECT_EQ(loop.BackendTimeout(), -1) << "nothing to wait for but a descriptor";
    int ticks = 0;
    Timer timer(loop, 250, true, [&] { ++ticks; });
    EXPECT_EQ(loop.BackendTimeout(), 250);
    clock.Advance(std::chrono::microseconds(100500));
    EXPECT_EQ(loop.BackendTimeout(), 150) << "rounded up, so a driver sleeping that long finds the timer due";
    EXPECT_FALSE(loop.RunNoWait());
    clock.Advance(std::chrono::milliseconds(150));
    EXPECT_EQ(loop.BackendTimeout(), 0);
    EXPECT_TRUE(loop.RunNoWait());
    EXPECT_EQ(ticks, 1);
    loop.Post([] {});
    EXPECT_EQ(loop.BackendTimeout(), 0) << "a posted call is work now";
    EXPECT_TRUE(loop.RunNoWait());
    EXPECT_EQ(loop.BackendTimeout(), 250);
}

TEST(EventLoopDriving, TheDescriptorIsReadableExactlyWhileAWatchedDescriptorIsReady) {
    EventLoop loop;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::string got;
    loop.WatchFd(pipeFds[0], POLLIN, [&](uint32_t) {
        char c;
        if (read(pipeFds[0], &c, 1) == 1) got += c;
    });
    pollfd backend{loop.BackendFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&backend, 1, 0), 0);
    ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
    EXPECT_EQ(::poll(&backend, 1, 1000), 1);
    EXPECT_TRUE(loop.RunNoWait());
    EXPECT_EQ(got, "x");
    EXPECT_EQ(::poll(&backend, 1, 0), 0);
    loop.UnwatchFd(pipeFds[0]);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// The outside loop as the gateway loop sees it: it is asked to run its
// events on every pending-events pass and to do the sleeping of a nested wait.
class RecordingOutside : public EventLoop::OutsideLoop {
public:
    void ProcessPending() override { ++Pending; }
    void Wait(int timeoutMs) override {
        Waits.push_back(timeoutMs);
        pollfd backend{Loop->BackendFd(), POLLIN, 0};
        ::poll(&backend, 1, timeoutMs);
    }
    EventLoop* Loop = nullptr;
    int Pending = 0;
    std::vector<int> Waits;
};

TEST(EventLoopDriving, ANestedWaitSleepsInTheOutsideLoopAndPendingPassesRunItsEvents) {
    EventLoop loop;
    RecordingOutside outside;
    outside.Loop = &loop;
    loop.SetOutsideLoop(&outside);
    loop.ProcessPendingEvents();
    EXPECT_EQ(outside.Pending, 1);
    bool fired = false;
    Timer timer(loop, 30, true, [&] { fired = true; });
    EXPECT_TRUE(loop.RunUntil([&] { return fired; }, loop.GetClock().Monotonic() + std::chrono::seconds(10)));
    ASSERT_FALSE(outside.Waits.empty());
    for (int wait : outside.Waits) EXPECT_LE(wait, 30);
    EXPECT_GT(outside.Pending, 1);
    loop.SetOutsideLoop(nullptr);
}

}  // namespace
}  // namespace tarn
