#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/CSocketServer.h"
#include "platform/EventLoop.h"
#include "transport/SocketServerSwitch.h"

namespace tarn {
namespace {

class SocketServerSwitchTest : public ::testing::Test {
protected:
    SocketServerSwitchTest() {
        control.SetProtocolHooks([this] { calls.push_back("afresh"); }, [this] { calls.push_back("release"); });
    }

    EventLoop loop;
    std::unique_ptr<CSocketServer> oSocketServer;
    SocketServerSwitch control{loop, oSocketServer, nullptr};
    std::vector<std::string> calls;
};

TEST_F(SocketServerSwitchTest, ServerObjectLivesFromCreateToRelease) {
    EXPECT_FALSE(control.HasServer());
    EXPECT_FALSE(control.ServerStarted());
    control.CreateServer();
    ASSERT_NE(oSocketServer, nullptr);
    EXPECT_TRUE(control.StartServer(0));
    EXPECT_TRUE(control.ServerStarted());
    control.StopServer();
    EXPECT_FALSE(control.ServerStarted());
    EXPECT_TRUE(control.HasServer());
    control.ReleaseServer();
    EXPECT_EQ(oSocketServer, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"afresh", "release"}));
}

TEST_F(SocketServerSwitchTest, TheServerListensOnTheSocketAddressField) {
    std::string SocketAddress = "127.0.0.1";
    control.ListenOn(SocketAddress);
    control.CreateServer();
    ASSERT_TRUE(control.StartServer(0));
    EXPECT_EQ(oSocketServer->ServerIP(), "127.0.0.1");
    control.StopServer();
    SocketAddress.clear();
    ASSERT_TRUE(control.StartServer(0));
    EXPECT_EQ(oSocketServer->ServerIP(), "0.0.0.0");
}

TEST_F(SocketServerSwitchTest, APortInUseCannotBeStarted) {
    CSocketServer other(loop);
    ASSERT_TRUE(other.StartServer(0, ""));
    control.CreateServer();
    EXPECT_FALSE(control.StartServer(other.ServerPort()));
    EXPECT_FALSE(control.ServerStarted());
}

}  // namespace
}  // namespace tarn
