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
#include "support/SocketAddressOf.h"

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
        socklen_t length = 0;
        sockaddr_storage address = SocketAddressOf(host, port, length);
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

TEST_F(OperatorSideTest, ASocketThatCannotStartSaysWhyAndEndsTheHeadlessStart) {
    // A port held by another program.
    int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const struct {
        std::string communication;
        std::string reason;
        std::string where;
    } cases[] = {
        {"Folder=0\r\nSocket=1\r\nSocketPort=" + port + "\r\nSocketAddress=127.0.0.1\r\n", "Address already in use.",
         "127.0.0.1 port " + port},
        {"Folder=0\r\nSocket=1\r\nSocketPort=0\r\nSocketAddress=192.0.2.1\r\n", "Cannot assign requested address.",
         "192.0.2.1 port 0"},
        {"Folder=0\r\nSocket=1\r\nSocketPort=0\r\nAllowFrom=localhost\r\n", "[Communication] AllowFrom: ",
         "\"localhost\" is not an address or a range"},
    };
    for (const auto& c : cases) {
        const std::string settings = WriteSettings(c.communication);
        auto result = Run({"-ini", settings});
        ASSERT_TRUE(result.status) << c.reason;
        EXPECT_NE(*result.status, 0) << c.reason;
        EXPECT_EQ(result.err.rfind("Tarn Server: Unable to start the Socket Server on Port ", 0), 0u) << result.err;
        for (const std::string& says : {c.reason, c.where, std::string("[Communication] SocketPort"), settings})
            EXPECT_NE(result.err.find(says), std::string::npos) << says << "\n" << result.err;
        EXPECT_FALSE(std::filesystem::exists(env.SocketPath()));
    }
    close(holder);
}

TEST_F(OperatorSideTest, ASecondStartSaysWhichGatewayRuns) {
    auto gateway = Start("Folder=0\r\nSocket=0\r\n");
    auto second = Run({});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "Tarn Server: already running, pid " + std::to_string(gateway->Pid()) + ", settings " +
                              env.scratch / "trn.ini" + "\n");
    EXPECT_TRUE(gateway->Running());
}

TEST_F(OperatorSideTest, StatusTellsWhatTheRunningGatewayDoes) {
    auto none = Run({"-status"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no gateway is running"), std::string::npos) << none.err;

    ASSERT_EQ(std::system((std::string(TARN_BINARY_DIR) + "/tarn-qbsim create --sample '" + company + "' >/dev/null").c_str()), 0);
    auto gateway = Start("Folder=1\r\nSocket=1\r\nSocketPort=0\r\nSocketAddress=127.0.0.1\r\nAllowFrom=127.0.0.0/8\r\n");
    ASSERT_TRUE(gateway->WaitFor([&] { return ListeningSocketOf(gateway->Pid()).has_value(); }));
    const int port = ListeningSocketOf(gateway->Pid())->port;
    EXPECT_NE(Ask("127.0.0.1", port, "QUICKBOOKSINFO").find("<HostQueryRs"), std::string::npos);
    auto status = Run({"-status"});
    EXPECT_EQ(status.status, 0) << status.err;
    for (const std::string& line :
         {std::string("pid: ") + std::to_string(gateway->Pid()) + "\n", "settings: " + env.scratch / "trn.ini" + "\n",
          std::string("back end: simulator\n"),
          "socket: listening on 127.0.0.1 port " + std::to_string(port) + ", AllowFrom 127.0.0.0/8\n",
          "folder: watching " + env.scratch / "Process" + ", answers to " + env.scratch / "Response" + "\n",
          std::string("QuickBooks: connected, session open on ") + company + "\n", std::string("Log History: off\n"),
          std::string("requests since start: 1 answered, 0 failed\n"), std::string("Listenning on Socket ")}) {
        EXPECT_NE(status.out.find(line), std::string::npos) << line << "\n" << status.out;
    }
    EXPECT_EQ(status.out.rfind("Tarn Server ", 0), 0u) << status.out;
}

TEST_F(OperatorSideTest, AFailedConnectionTestEndsWithAFailureStatus) {
    auto gateway = Start("Folder=0\r\nSocket=0\r\n");
    // No company file: the test ends in an error box.
    auto test = Run({"-menu", "mnuFileTest"});
    EXPECT_EQ(test.status, 5) << test.err;
    EXPECT_NE(test.err, "");
    ASSERT_EQ(std::system((std::string(TARN_BINARY_DIR) + "/tarn-qbsim create --sample '" + company + "' >/dev/null").c_str()), 0);
    auto passed = Run({"-menu", "mnuFileTest"});
    EXPECT_EQ(passed.status, 0) << passed.err;
    EXPECT_NE(passed.out.find("Tarn is functioning correctly."), std::string::npos) << passed.out;
}

TEST_F(OperatorSideTest, AllowFromRefusesOtherAddressesWithACommLogLine) {
    ASSERT_EQ(std::system((std::string(TARN_BINARY_DIR) + "/tarn-qbsim create --sample '" + company + "' >/dev/null").c_str()), 0);
    auto gateway = Start("Folder=0\r\nSocket=1\r\nSocketPort=0\r\nSocketAddress=::\r\nAllowFrom=10.0.0.0/8, 127.0.0.0/24\r\n",
                         {"-debug"});
    ASSERT_EQ(Run({"-menu", "mnuToolsCommLog"}).status, 0);
    int port = 0;
    ASSERT_TRUE(gateway->WaitFor([&] {
        // The listener on "::" is in the IPv6 table; its port is the one the status names.
        auto status = Run({"-status"});
        const size_t at = status.out.find("socket: listening on :: port ");
        if (at == std::string::npos) return false;
        port = std::stoi(status.out.substr(at + 29));
        return true;
    }));
    EXPECT_EQ(Ask("::1", port, "QUICKBOOKSINFO"), "");
    EXPECT_NE(Ask("127.0.0.1", port, "QUICKBOOKSINFO").find("<HostQueryRs"), std::string::npos);
    ASSERT_TRUE(gateway->WaitFor([&] { return env.scratch.Read("History/Comm.log").find("::1") != std::string::npos; }));
    EXPECT_NE(env.scratch.Read("History/Comm.log").find("\tConnection from ::1 refused: not in [Communication] AllowFrom"),
              std::string::npos)
        << env.scratch.Read("History/Comm.log");
    auto status = Run({"-status"});
    EXPECT_NE(status.out.find("requests since start: 1 answered, 0 failed\n"), std::string::npos) << status.out;
}

}  // namespace
}  // namespace tarn::test

namespace tarn::test {
namespace {

// A service's settings file cannot be written: each menu command that writes
// a setting still changes the running gateway, says that the change is not
// saved, why, and which line to set where, and ends with status 0; the file
// stays as it was. The gateway runs in a mount namespace of its own where the
// settings file's folder is read-only (even for root).
TEST_F(OperatorSideTest, UnderAReadOnlySettingsFileAToggleHoldsForTheRunAndSaysItIsNotSaved) {
    if (std::system("unshare -rm true 2>/dev/null") != 0) GTEST_SKIP() << "no user and mount namespaces here";
    ASSERT_EQ(std::system((std::string(TARN_BINARY_DIR) + "/tarn-qbsim create --sample '" + company + "' >/dev/null").c_str()), 0);
    const std::string etc = env.scratch / "etc";
    std::filesystem::create_directory(etc);
    const std::string settings = etc + "/trn.ini";
    std::filesystem::rename(WriteSettings("Folder=0\r\nSocket=1\r\nSocketPort=0\r\nSocketAddress=127.0.0.1\r\n"), settings);
    const std::string before = env.scratch.Read("etc/trn.ini");
    const std::string readOnly = "mount --bind '" + etc + "' '" + etc + "' && mount -o remount,ro,bind '" + etc + "' && exec '" +
                                 GatewayEnvironment::Program() + "' -ini '" + settings + "'";
    GatewayProcess gateway(env, {"-rm", "sh", "-c", readOnly}, "/usr/bin/unshare");
    ASSERT_TRUE(gateway.WaitFor([&] { return ListeningSocketOf(gateway.Pid()).has_value(); })) << gateway.Err();
    const int port = ListeningSocketOf(gateway.Pid())->port;
    ASSERT_FALSE(env.scratch.Exists("History"));

    // The same company file chosen again: the requests below go on being answered.
    const std::string other = company;
    const struct {
        std::vector<std::string> command;
        const char* printed;
        std::string line;  // what to set to keep the change
    } cases[] = {
        {{"-menu", "mnuToolsHist"}, "Log History: on\n", "[General] History=1"},
        {{"-menu", "mnuToolsQBFile", "-input", other}, "", "[Quickbooks] FileName=" + other},
        {{"-menu", "mnuCommunicationsFolder"}, "Watch Folder: on\n", "[Communication] Type=0"},
    };
    for (const auto& c : cases) {
        auto toggle = Run(c.command);
        EXPECT_EQ(toggle.status, 0) << c.command[1] << ": " << toggle.err;
        EXPECT_EQ(toggle.out, c.printed) << c.command[1];
        EXPECT_NE(toggle.err.find(" in " + settings + ": "), std::string::npos) << toggle.err;
        EXPECT_NE(toggle.err.find("Read-only file system"), std::string::npos) << toggle.err;
        EXPECT_NE(toggle.err.find("for the running gateway only"), std::string::npos) << toggle.err;
        EXPECT_NE(toggle.err.find("set " + c.line + " in " + settings), std::string::npos) << toggle.err;
    }
    EXPECT_EQ(env.scratch.Read("etc/trn.ini"), before);

    // History is on for this run: its folder is there and a request leaves its record.
    EXPECT_TRUE(env.scratch.Exists("History"));
    auto status = Run({"-status"});
    EXPECT_NE(status.out.find("Log History: on"), std::string::npos) << status.out;
    EXPECT_NE(Ask("127.0.0.1", port, "QUICKBOOKSINFO").find("<HostQueryRs"), std::string::npos) << gateway.Out();
    EXPECT_TRUE(gateway.WaitFor([&] { return !std::filesystem::is_empty(env.scratch / "History"); }));
    EXPECT_EQ(gateway.Out().find("Unable to write"), std::string::npos) << gateway.Out();
}

}  // namespace
}  // namespace tarn::test
