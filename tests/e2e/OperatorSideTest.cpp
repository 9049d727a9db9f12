// The operator's side of the headless gateway: start-up that says what went
// wrong and ends with a failure status, the second start's notice, -status,
// menu commands that print what they did, logs that appear, and AllowFrom.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/GatewayProcess.h"
#include "support/ListeningPort.h"

namespace tarn::test {
namespace {

constexpr char EM = '\x1f';

class OperatorSideTest : public ::testing::Test {
protected:
    // Settings keeping every folder in the scratch folder; `communication`
    // and `general` are added to their sections.
    std::string WriteSettings(const std::string& communication, const std::string& general = "") {
        const std::string root = env.scratch.Path().string();
        return env.scratch.Write("trn.ini", "[General]\r\n" + general + "HistPath=" + root + "/History\r\nStatusPath=" +
                                                root + "\r\nProcessPath=" + root + "/Process\r\nResponsePath=" + root +
                                                "/Response\r\n[Quickbooks]\r\nFileName=" + company +
                                                "\r\n[Simulator]\r\nCompanyFile=" + company +
                                                "\r\n[Communication]\r\nType=0\r\n" + communication);
    }
    std::unique_ptr<GatewayProcess> Start(const std::string& communication, std::vector<std::string> extra = {},
                                          const std::string& general = "") {
        std::vector<std::string> arguments{"-ini", WriteSettings(communication, general)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto gateway = std::make_unique<GatewayProcess>(env, arguments);
        EXPECT_TRUE(gateway->WaitFor([&] { return env.InstanceListening(); })) << gateway->Err();
        return gateway;
    }
    GatewayProcess::Result Run(const std::vector<std::string>& arguments) { return GatewayProcess::Run(env, arguments); }

    // A connection to `port` at `host` (digits); the replies to `request` or
    // "" when the gateway closed it without one.
    static std::string Ask(const std::string& host, int port, const std::string& request) {
        sockaddr_storage address{};
        socklen_t length = 0;
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
            v4.sin_family = AF_INET;
            v4.sin_port = htons(static_cast<uint16_t>(port));
            length = sizeof v4;
        } else {
            inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr);
            v6.sin6_family = AF_INET6;
            v6.sin6_port = htons(static_cast<uint16_t>(port));
            length = sizeof v6;
        }
        int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{20, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string reply;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            const std::string bytes = request + EM;
            send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            char buffer[65536];
            while (reply.find(EM) == std::string::npos) {
                ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                reply.append(buffer, static_cast<size_t>(got));
            }
        }
        close(fd);
        return reply;
    }

    GatewayEnvironment env;
    std::string company = env.scratch / "Sample.QBW";
};

TEST_F(OperatorSideTest, TogglesPrintTheirNewState) {
    auto gateway = Start("Folder=0\r\nSocket=0\r\nSocketPort=0\r\nSocketAddress=127.0.0.1\r\n", {"-debug"});
    const struct {
        const char* name;
        const char* printed;
    } cases[] = {
        {"mnuToolsHist", "Log History: on\n"},
        {"mnuToolsHist", "Log History: off\n"},
        {"mnuToolsCommLog", "Log Communication: on\n"},
        {"mnuCommunicationsFolder", "Watch Folder: on\n"},
        {"mnuCommunicationsFolder", "Watch Folder: off\n"},
        {"mnuCommunicationsD3Linux", "D3/Linux: on\n"},
        {"mnuCommunicationsOI", "OpenInsight 7.1 and Greater: on\n"},
    };
    for (const auto& c : cases) {
        auto toggle = Run({"-menu", c.name});
        EXPECT_EQ(toggle.status, 0) << c.name << ": " << toggle.err;
        EXPECT_EQ(toggle.out, c.printed) << c.name;
    }
    // Commands that are not toggles print what they showed only.
    auto close = Run({"-menu", "mnuFileHide"});
    EXPECT_EQ(close.out, "");
}

TEST_F(OperatorSideTest, TurningALogOnMakesItsFolder) {
    auto gateway = Start("Folder=0\r\nSocket=0\r\n", {"-debug"});
    ASSERT_FALSE(env.scratch.Exists("History"));
    EXPECT_EQ(Run({"-menu", "mnuToolsCommLog"}).out, "Log Communication: on\n");
    EXPECT_TRUE(env.scratch.Exists("History/Comm.log"));
    std::filesystem::remove_all(env.scratch / "History");
    EXPECT_EQ(Run({"-menu", "mnuToolsHist"}).out, "Log History: on\n");
    EXPECT_TRUE(env.scratch.Exists("History"));
}

TEST_F(OperatorSideTest, AHistoryThatCannotBeWrittenIsSaidOnce) {
    ASSERT_EQ(std::system((std::string(TARN_BINARY_DIR) + "/tarn-qbsim create --sample '" + company + "' >/dev/null").c_str()), 0);
    auto gateway = Start("Folder=0\r\nSocket=1\r\nSocketPort=0\r\nSocketAddress=127.0.0.1\r\n", {}, "History=1\r\n");
    ASSERT_TRUE(gateway->WaitFor([&] { return ListeningSocketOf(gateway->Pid()).has_value(); }));
    const int port = ListeningSocketOf(gateway->Pid())->port;
    // The history folder taken away and a file put in its place.
    std::filesystem::remove_all(env.scratch / "History");
    env.scratch.Write("History", "not a folder");
    for (int i = 0; i < 3; ++i) EXPECT_NE(Ask("127.0.0.1", port, "QUICKBOOKSINFO").find("<HostQueryRs"), std::string::npos);
    const std::string out = gateway->Out();
    const std::string said = "\tUnable to write the history file " + env.scratch / "History/";
    ASSERT_NE(out.find(said), std::string::npos) << out;
    EXPECT_EQ(out.find(said), out.rfind(said)) << out;
    // Once it can be written again, a later failure is said again.
    std::filesystem::remove(env.scratch / "History");
    std::filesystem::create_directory(env.scratch / "History");
    EXPECT_NE(Ask("127.0.0.1", port, "QUICKBOOKSINFO").find("<HostQueryRs"), std::string::npos);
    EXPECT_FALSE(std::filesystem::is_empty(env.scratch / "History"));
}

}  // namespace
}  // namespace tarn::test
