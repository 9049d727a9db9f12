// Message sets of the fidelity corpus (tests/qbsim/corpus) sent through the
// built gateway to its stand-in on a sample company file, as a D3 program
// sends them: each ...Rs the corpus lists comes back, in order, with its status.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/GatewayProcess.h"
#include "support/ListeningPort.h"

namespace tarn::test {
namespace {

constexpr char EM = '\x1f';
constexpr char FM = '\xfe';

struct CorpusSet {
    std::string request;                                     // lines joined by field marks
    std::vector<std::pair<std::string, std::string>> answers;  // ...Rs name, statusCode
};

CorpusSet ReadSet(const std::string& name) {
    std::ifstream in(std::string(TARN_SOURCE_DIR) + "/tests/qbsim/corpus/" + name + ".txt");
    CorpusSet set;
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.rfind("--- ", 0) == 0) {
            section = line.substr(4);
            continue;
        }
        if (section == "request") set.request += (set.request.empty() ? "" : std::string(1, FM)) + line;
        if (section == "answer" && !line.empty() && line[0] != '-' && line.find(':') == std::string::npos) {
            std::istringstream words(line);
            std::string rs, status;
            words >> rs >> status;
            set.answers.emplace_back(rs, status);
        }
    }
    return set;
}

class StandInFidelityProgramTest : public ::testing::TestWithParam<const char*> {};

TEST_P(StandInFidelityProgramTest, AnswersEachRequestOfTheSet) {
    GatewayEnvironment env;
    env.WriteStandInSettings("Type=1\r\nSocketPort=0\r\nSocketAddress=127.0.0.1\r\nSocketInterval=0\r\n");
    const std::string company = env.scratch.Path().string() + "/company.qbw";
    std::filesystem::remove(company);
    const std::string create = std::string(TARN_BINARY_DIR) + "/tarn-qbsim create --sample '" + company + "' >/dev/null";
    ASSERT_EQ(std::system(create.c_str()), 0);
    GatewayProcess gateway(env, {"-ini", env.scratch / "trn.ini"});
    ASSERT_TRUE(gateway.WaitFor([&] { return gateway.Out().find("Listenning on Socket ") != std::string::npos; }))
        << gateway.Out() << gateway.Err();
    std::optional<Listener> listener = ListeningSocketOf(gateway.Pid());
    ASSERT_TRUE(listener);

    const CorpusSet set = ReadSet(GetParam());
    ASSERT_FALSE(set.answers.empty());
    int fd = ConnectLoopback(listener->port, 10);
    ASSERT_GE(fd, 0);
    const std::string request = set.request + EM;
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string reply;
    char buffer[65536];
    while (std::count(reply.begin(), reply.end(), EM) < 1) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        reply.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    size_t from = 0;
    for (const auto& [rs, status] : set.answers) {
        const size_t at = reply.find("<" + rs + " ", from);
        ASSERT_NE(at, std::string::npos) << rs << " after what came before:\n" << reply;
        const size_t end = reply.find('>', at);
        EXPECT_NE(reply.substr(at, end - at).find("statusCode=\"" + status + "\""), std::string::npos)
            << reply.substr(at, end - at);
        from = end;
    }
    gateway.Signal(SIGTERM);
    EXPECT_EQ(gateway.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sets, StandInFidelityProgramTest,
                         ::testing::Values("order-to-cash-13", "order-to-cash-16", "not-carried-in-a-set"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace tarn::test
