#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/e2e/XvfbServer.h"
#include "support/GatewayProcess.h"
#include "support/ListeningPort.h"

namespace tarn::test {
namespace {

constexpr char EM = '\x1f';
const char* const kCaption = "\"MultiValue Quickbooks Server\"";
const char* const kHostQuery =
    "<?xml version=\"1.0\"?><?qbxml version=\"3.0\"?><QBXML><QBXMLMsgsRq onError=\"stopOnError\">"
    "<HostQueryRq requestID=\"1\"/></QBXMLMsgsRq></QBXML>";

// The built tarn-desktop on an X server of its own, with no notification
// area, on the stand-in back end, serving both transports.
class DesktopProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.WriteStandInSettings("Type=0\r\nFolder=1\r\nSocket=1\r\nSocketPort=0\r\nSocketAddress=127.0.0.1\r\n");
        desktop = std::make_unique<GatewayProcess>(
            env, std::vector<std::string>{"-ini", env.scratch / "trn.ini"},
            std::string(TARN_BINARY_DIR) + "/tarn-desktop",
            std::vector<std::string>{"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb"});
        ASSERT_TRUE(desktop->WaitFor([&] {
            return desktop->Out().find("Watching Folder") != std::string::npos && env.InstanceListening() &&
                   x.WindowTree().find(kCaption) != std::string::npos;
        })) << desktop->Out() << desktop->Err() << x.WindowTree();
    }

    std::string SocketRequest(const std::string& request) {
        std::optional<Listener> listener = ListeningSocketOf(desktop->Pid());
        if (!listener) return "<no listening socket>";
        int fd = ConnectLoopback(listener->port, 20);
        std::string reply;
        if (fd >= 0) {
            std::string framed = request + EM;
            if (send(fd, framed.data(), framed.size(), 0) == static_cast<ssize_t>(framed.size())) {
                char buffer[4096];
                ssize_t got;
                while ((reply.empty() || reply.back() != EM) && (got = recv(fd, buffer, sizeof buffer, 0)) > 0)
                    reply.append(buffer, static_cast<size_t>(got));
            }
        }
        if (fd >= 0) close(fd);
        return reply;
    }

    bool WindowGone() {
        return desktop->WaitFor([&] { return x.WindowTree().find(kCaption) == std::string::npos; },
                                std::chrono::seconds(10)) ||
               x.WindowTree().find(kCaption) == std::string::npos;
    }

    XvfbServer x;
    GatewayEnvironment env;
    std::unique_ptr<GatewayProcess> desktop;
};

TEST_F(DesktopProgramTest, ItShowsItsCaptionAnswersBothTransportsAndEndsWithFileExitOfASecondStart) {
    EXPECT_NE(desktop->Out().find("No notification area on this desktop"), std::string::npos) << desktop->Out();
    std::string reply = SocketRequest(kHostQuery);
    EXPECT_NE(reply.find("<HostRet>"), std::string::npos) << reply;

    env.scratch.Write("Process/folder.trn", kHostQuery);
    ASSERT_TRUE(desktop->WaitFor([&] { return env.scratch.Exists("Response/folder.trn"); })) << desktop->Out();
    EXPECT_NE(env.scratch.Read("Response/folder.trn").find("<HostRet>"), std::string::npos);

    GatewayProcess::Result shown = GatewayProcess::Run(env, {});
    EXPECT_EQ(shown.status, 0) << "a second start raises the running window and ends quietly";

    GatewayProcess::Result exit = GatewayProcess::Run(env, {"-menu", "mnuFileExit"});
    EXPECT_EQ(exit.status, 0) << exit.err;
    EXPECT_EQ(desktop->Wait(std::chrono::seconds(10)), 0) << desktop->Err();
    EXPECT_TRUE(WindowGone()) << x.WindowTree();
}

TEST_F(DesktopProgramTest, SigtermEndsItWithStatusZeroAndNoWindowLeft) {
    desktop->Signal(SIGTERM);
    EXPECT_EQ(desktop->Wait(std::chrono::seconds(10)), 0) << desktop->Err();
    EXPECT_TRUE(WindowGone()) << x.WindowTree();
}

// Without a display the version and the switches are still answered (the
// man page promises both); anything else says that a display is needed.
TEST(DesktopProgramWithoutDisplay, AnswersVersionAndHelpAndRefusesToStartAGateway) {
    GatewayEnvironment env;
    const std::string program = std::string(TARN_BINARY_DIR) + "/tarn-desktop";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out, err;  // found in the output
    } cases[] = {
        {{"-version"}, 0, "tarn-desktop ", ""},
        {{"-help"}, 0, "Usage: tarn-desktop [switches]\n", ""},
        {{"--help"}, 0, "  -version ", ""},
        {{}, 1, "", "there is no display"},
    };
    for (const auto& c : cases) {
        GatewayProcess process(env, c.arguments, program);
        SCOPED_TRACE(c.arguments.empty() ? "no switch" : c.arguments[0]);
        EXPECT_EQ(process.Wait(), c.status) << process.Err();
        EXPECT_NE(process.Out().find(c.out), std::string::npos) << process.Out();
        EXPECT_NE(process.Err().find(c.err), std::string::npos) << process.Err();
    }
}

}  // namespace
}  // namespace tarn::test
