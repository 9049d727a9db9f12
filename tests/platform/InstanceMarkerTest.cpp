#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/EventLoop.h"
#include "platform/InstanceMarker.h"
#include "platform/OperatorClient.h"
#include "platform/OperatorServer.h"
#include "platform/Timer.h"
#include "support/ScopedEnv.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

class InstanceMarkerTest : public ::testing::Test {
protected:
    test::ScratchFolder scratch;
    std::string folder = scratch / "tarn";
};

TEST_F(InstanceMarkerTest, OnlyOneHolderAtATimeAndTheLockPassesOnAfterRelease) {
    InstanceMarker first(folder), second(folder);
    EXPECT_TRUE(first.IsFirstInstance());
    EXPECT_FALSE(second.IsFirstInstance());
    first.ReleaseInstance();
    EXPECT_TRUE(second.IsFirstInstance());
}

TEST_F(InstanceMarkerTest, TheFolderIsPrivateToTheUserWhetherMadeOrFoundOpen) {
    for (bool foundOpen : {false, true}) {
        std::string place = scratch / (foundOpen ? "open" : "made");
        if (foundOpen) {
            ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
            chmod(place.c_str(), 0777);
        }
        InstanceMarker marker(place);
        ASSERT_TRUE(marker.IsFirstInstance());
        struct stat info {};
        ASSERT_EQ(stat(place.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << place;
    }
}

TEST_F(InstanceMarkerTest, AFileInPlaceOfTheFolderIsRefused) {
    scratch.Write("tarn", "not a folder");
    InstanceMarker marker(folder);
    EXPECT_THROW(marker.IsFirstInstance(), std::system_error);
}

TEST_F(InstanceMarkerTest, NobodyAnswersUntilTheHolderListensAndAfterItReleases) {
    InstanceMarker first(folder), second(folder);
    ASSERT_TRUE(first.IsFirstInstance());
    EXPECT_EQ(second.ConnectToPrevious(), -1);
    first.MarkMainWindow();
    int fd = second.ConnectToPrevious();
    EXPECT_GE(fd, 0);
    close(fd);
    first.ReleaseInstance();
    EXPECT_EQ(second.ConnectToPrevious(), -1);
    EXPECT_FALSE(scratch.Exists("tarn/Tarn_APPLICATION"));
}

TEST_F(InstanceMarkerTest, AStaleSocketLeftByACrashIsReplaced) {
    {
        InstanceMarker crashed(folder);
        ASSERT_TRUE(crashed.IsFirstInstance());
        crashed.MarkMainWindow();
        close(crashed.ListenFd());  // gone without cleaning up
    }
    InstanceMarker next(folder);
    ASSERT_TRUE(next.IsFirstInstance());
    EXPECT_NO_THROW(next.MarkMainWindow());
}

TEST_F(InstanceMarkerTest, DefaultFolderFollowsTheRuntimeFolderElseLiesInTheHomeFolder) {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/test");
    test::ScopedEnv home("HOME", scratch.Path().c_str());
    EXPECT_EQ(InstanceMarker::DefaultFolder(), "/run/user/test/tarn");
    // Never a folder in the shared /tmp, which another user may have made first.
    runtime.Set(nullptr);
    EXPECT_EQ(InstanceMarker::DefaultFolder(), scratch / ".cache/tarn");
    InstanceMarker marker;
    EXPECT_TRUE(marker.IsFirstInstance());
    struct stat info {};
    ASSERT_EQ(stat((scratch / ".cache").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(InstanceMarkerTest, ASecondStartGetsTheAnswerOfTheRunningInstance) {
    InstanceMarker first(folder), second(folder);
    ASSERT_TRUE(first.IsFirstInstance());
    EventLoop loop;
    std::string seen;
    OperatorServer server(loop, first.MarkMainWindow(), [&](const OperatorMessage& request) {
        seen = request.Get('N').value_or("?");
        OperatorMessage reply;
        reply.Add('O', std::string("text\xFE\x1F", 6));
        return reply;
    });
    std::optional<OperatorMessage> reply;
    std::atomic<bool> answered{false};
    Timer wake(loop, 10, true);  // looks at `answered` now and then
    std::thread client([&] {
        OperatorMessage request;
        request.Add('N', "mnuToolsHist");
        reply = OperatorClient(second.ConnectToPrevious()).Exchange(request, std::chrono::seconds(10));
        answered = true;
    });
    loop.RunUntil([&] { return answered.load(); }, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    client.join();
    EXPECT_EQ(seen, "mnuToolsHist");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Get('O'), std::string("text\xFE\x1F", 6));
}

}  // namespace
}  // namespace tarn
