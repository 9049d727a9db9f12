#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/GatewayProcess.h"
#include "support/ListeningPort.h"

namespace tarn::test {
namespace {

constexpr char EM = '\x1f';
constexpr char FM = '\xfe';

// The built gateway answering over TCP on its stand-in back end.
class SocketProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.WriteStandInSettings("Type=1\r\nSocketPort=0\r\nSocketAddress=127.0.0.1\r\nSocketInterval=0\r\n");
        gateway = std::make_unique<GatewayProcess>(env, std::vector<std::string>{"-ini", env.scratch / "trn.ini"});
        ASSERT_TRUE(gateway->WaitFor([&] { return gateway->Out().find("Listenning on Socket ") != std::string::npos; }))
            << gateway->Out() << gateway->Err();
    }

    GatewayEnvironment env;
    std::unique_ptr<GatewayProcess> gateway;
};

TEST_F(SocketProgramTest, PipelinedRequestsAreAnsweredInOrderOnTheLoopbackAddressOnly) {
    std::optional<Listener> listener = ListeningSocketOf(gateway->Pid());
    ASSERT_TRUE(listener);
    EXPECT_EQ(listener->address, "0100007F");  // 127.0.0.1

    int fd = ConnectLoopback(listener->port, 10);
    ASSERT_GE(fd, 0);
    const std::string request = std::string("<?xml version=\"1.0\"?>") + FM + "<?qbxml version=\"3.0\"?>" + FM +
                                "<QBXML><QBXMLMsgsRq onError=\"stopOnError\"><CustomerAddRq requestID=\"7\">"
                                "<CustomerAdd><Name>Acme Ltd</Name></CustomerAdd></CustomerAddRq></QBXMLMsgsRq></QBXML>" +
                                EM + "QUICKBOOKSINFO" + EM;
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string received;
    char buffer[65536];
    while (std::count(received.begin(), received.end(), EM) < 2) {
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        received.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    ASSERT_EQ(std::count(received.begin(), received.end(), EM), 2) << received;
    const std::string first = received.substr(0, received.find(EM));
    const std::string second = received.substr(first.size() + 1);
    EXPECT_NE(first.find("<CustomerAddRs requestID=\"7\" statusCode=\"0\""), std::string::npos) << first;
    EXPECT_NE(second.find("<HostQueryRs"), std::string::npos) << second;
    for (const std::string& reply : {first, second}) {
        EXPECT_EQ(reply.find('\r'), std::string::npos);
        EXPECT_EQ(reply.find('\n'), std::string::npos);
    }
    gateway->Signal(SIGTERM);
    EXPECT_EQ(gateway->Wait(), 0);
}

}  // namespace
}  // namespace tarn::test
