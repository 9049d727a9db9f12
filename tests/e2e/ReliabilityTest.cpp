#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/GatewayProcess.h"
#include "support/ListeningPort.h"

namespace tarn::test {
namespace {

constexpr char EM = '\x1f';
constexpr char FM = '\xfe';

std::string CustomerAdd(const std::string& name) {
    return "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML><QBXMLMsgsRq onError=\"stopOnError\">"
           "<CustomerAddRq requestID=\"1\"><CustomerAdd><Name>" +
           name + "</Name></CustomerAdd></CustomerAddRq></QBXMLMsgsRq></QBXML>\r\n";
}

// A blocking client connection to the gateway's TCP port.
class Client {
public:
    explicit Client(int port) : fd_(ConnectLoopback(port)) {}
    ~Client() {
        if (fd_ >= 0) close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& data) {
        return send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
    }
    // Reads until the end marker, the end of the connection or the limit; the
    // text read, and whether the connection ended.
    std::string ReadReply(std::chrono::milliseconds limit, bool& ended) {
        std::string received;
        ended = false;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (received.find(EM) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            char buffer[65536];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ended = true;
                break;
            }
            received.append(buffer, static_cast<size_t>(n));
        }
        return received;
    }

private:
    int fd_ = -1;
};

// The gateway with both transports on its stand-in back end, each request
// taking `requestDelayMs`, the company file and folders in the scratch folder.
class ReliabilityTest : public ::testing::Test {
protected:
    std::string Root() const { return env.scratch.Path().string(); }
    std::string Company() const { return Root() + "/company.qbw"; }

    void Start(int requestDelayMs, const std::string& communication = "", const std::string& response = "Response") {
        const std::string create = std::string(TARN_BINARY_DIR) + "/tarn-qbsim create '" + Company() + "' >/dev/null";
        ASSERT_EQ(std::system(create.c_str()), 0);
        std::filesystem::create_directories(Root() + "/History");
        env.scratch.Write("trn.ini", "[General]\r\nHistPath=" + Root() + "/History\r\nStatusPath=" + Root() +
                                         "\r\nProcessPath=" + Root() + "/Process\r\nResponsePath=" + Root() + "/" +
                                         response + "\r\nValidateXML=0\r\n[Quickbooks]\r\nFileName=" +
                                         Company() + "\r\n[Simulator]\r\nCompanyFile=" + Company() +
                                         "\r\nRequestDelay=" + std::to_string(requestDelayMs) +
                                         "\r\n[Communication]\r\nType=0\r\nFolder=1\r\nSocket=1\r\nSocketPort=0\r\n"
                                         "SocketAddress=127.0.0.1\r\nSocketInterval=0\r\n" +
                                         communication);
        gateway = std::make_unique<GatewayProcess>(env, std::vector<std::string>{"-ini", env.scratch / "trn.ini"});
        ASSERT_TRUE(gateway->WaitFor([&] {
            const std::string out = gateway->Out();
            return out.find("Listenning on Socket ") != std::string::npos &&
                   out.find("Watching Folder: ") != std::string::npos;
        })) << gateway->Out() << gateway->Err();
        const std::optional<Listener> listener = ListeningSocketOf(gateway->Pid());
        ASSERT_TRUE(listener);
        port = listener->port;
    }
    // Status lines so far that contain `text`.
    int StatusCount(const std::string& text) const {
        int count = 0;
        const std::string out = gateway->Out();
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
        return count;
    }
    // Customers in the company file (once the gateway has let it go).
    int CustomerCount() const {
        const std::string command = std::string(TARN_BINARY_DIR) + "/tarn-qbsim list '" + Company() + "'";
        FILE* list = popen(command.c_str(), "r");
        std::string text;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, list)) > 0;) text.append(buffer, n);
        pclose(list);
        const size_t at = text.find("Customers (");
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 11);
    }
    void Drop(const std::string& name, const std::string& text) {
        const std::string staged = env.scratch.Write("staging/" + name, text);
        std::filesystem::rename(staged, Root() + "/Process/" + name);
    }

    GatewayEnvironment env;
    std::unique_ptr<GatewayProcess> gateway;
    int port = 0;
};

// Twenty adds queued on twenty connections, the first in hand: on SIGTERM
// the gateway stops listening at once, finishes the one in hand, closes the
// other connections without dispatching their requests, and ends. A second
// signal ends it at once, and still no queued request reaches QuickBooks.
TEST_F(ReliabilityTest, ShutdownDispatchesNoQueuedRequestAndClosesTheirConnections) {
    for (const bool secondSignal : {false, true}) {
        SCOPED_TRACE(secondSignal ? "two signals" : "one signal");
        Start(2000);
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < 20; ++i) {
            clients.push_back(std::make_unique<Client>(port));
            ASSERT_TRUE(clients.back()->Connected());
            ASSERT_TRUE(clients.back()->Send(CustomerAdd("Customer " + std::to_string(i)) + EM));
        }
        ASSERT_TRUE(gateway->WaitFor([&] { return StatusCount("Processing Request") >= 1; })) << gateway->Out();
        gateway->Signal(SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(Client(port).Connected()) << "still listening after the signal";
        if (secondSignal) gateway->Signal(SIGTERM);
        ASSERT_TRUE(gateway->Wait(std::chrono::seconds(30))) << "still running after the signal";
        int answered = 0, closedUnanswered = 0;
        for (auto& client : clients) {
            bool ended = false;
            const std::string reply = client->ReadReply(std::chrono::seconds(5), ended);
            if (reply.find(EM) != std::string::npos) {
                ++answered;
            } else if (ended) {
                ++closedUnanswered;
            }
        }
        const int committed = CustomerCount();
        EXPECT_LE(committed, 1) << "queued requests were dispatched after the signal";
        EXPECT_EQ(answered + closedUnanswered, 20);
        // Only the request in hand may lack its answer, and only when the
        // second signal cut it short.
        EXPECT_LE(committed - answered, secondSignal ? 1 : 0);
        gateway.reset();
        std::filesystem::remove(Company());
        std::filesystem::remove_all(Root() + "/Process");
        std::filesystem::remove_all(Root() + "/Response");
    }
}

// Folder requests waiting behind the one in hand stay unread in the folder.
TEST_F(ReliabilityTest, ShutdownLeavesUnreadRequestFilesInTheFolder) {
    Start(2000);
    Drop("a.trn", CustomerAdd("Folder A"));
    ASSERT_TRUE(gateway->WaitFor([&] { return StatusCount("Processing Request") >= 1; })) << gateway->Out();
    Drop("b.trn", CustomerAdd("Folder B"));
    Drop("c.trn", CustomerAdd("Folder C"));
    gateway->Signal(SIGTERM);
    ASSERT_TRUE(gateway->Wait(std::chrono::seconds(30)));
    EXPECT_TRUE(env.scratch.Exists("Response/a.trn"));
    EXPECT_TRUE(env.scratch.Exists("Process/b.trn"));
    EXPECT_TRUE(env.scratch.Exists("Process/c.trn"));
    EXPECT_EQ(CustomerCount(), 1);
}

// The answer's folder cannot be made (a file stands where its parent should
// be): the request is left where it is, said once, and answered once the
// folder can be made.
TEST_F(ReliabilityTest, ARequestWhoseAnswerCannotBeWrittenWaitsInTheFolder) {
    env.scratch.Write("blocker", "a file where the response folder's parent should be");
    Start(0, "", "blocker/Response");
    Drop("held.trn", CustomerAdd("Held"));
    ASSERT_TRUE(gateway->WaitFor([&] { return StatusCount("cannot be written") >= 1; })) << gateway->Out();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // several passes
    EXPECT_TRUE(env.scratch.Exists("Process/held.trn"));
    EXPECT_EQ(StatusCount("cannot be written"), 1);
    std::filesystem::remove(Root() + "/blocker");
    EXPECT_TRUE(gateway->WaitFor([&] { return env.scratch.Exists("blocker/Response/held.trn"); })) << gateway->Out();
    EXPECT_FALSE(env.scratch.Exists("Process/held.trn"));
    gateway->Signal(SIGTERM);
    ASSERT_TRUE(gateway->Wait());
    EXPECT_EQ(CustomerCount(), 1);
}

TEST_F(ReliabilityTest, ADeletedResponseFolderIsMadeAgainAndALongNameIsAnswered) {
    Start(0);
    std::filesystem::remove_all(Root() + "/Response");
    const std::string longName = std::string(246, 'n') + ".trn";  // the longest names a folder takes, near 255
    Drop(longName, CustomerAdd("Long"));
    EXPECT_TRUE(gateway->WaitFor([&] { return env.scratch.Exists("Response/" + longName); })) << gateway->Out();
    EXPECT_NE(env.scratch.Read("Response/" + longName).find("statusCode=\"0\""), std::string::npos);
}

// A client that sends many large queries and never reads: its next query
// waits while its replies are untaken, and another client is answered.
TEST_F(ReliabilityTest, AClientThatDoesNotReadHasItsQueriesWaitWhileAnotherIsAnswered) {
    Start(0, "MaxUnsentOutput=65536\r\n");
    std::string adds;
    for (int i = 0; i < 3000; ++i)
        adds += "<CustomerAddRq><CustomerAdd><Name>Customer " + std::to_string(i) +
                "</Name><CompanyName>A company with a long enough name</CompanyName></CustomerAdd></CustomerAddRq>";
    {
        Client seeding(port);
        ASSERT_TRUE(seeding.Send("<?xml version=\"1.0\"?><?qbxml version=\"3.0\"?><QBXML><QBXMLMsgsRq "
                                 "onError=\"continueOnError\">" + adds + "</QBXMLMsgsRq></QBXML>" + EM));
        bool ended = false;
        ASSERT_NE(seeding.ReadReply(std::chrono::seconds(60), ended).find(EM), std::string::npos);
    }
    const int before = StatusCount("Request Processed");
    const std::string query = "<?xml version=\"1.0\"?><?qbxml version=\"3.0\"?><QBXML><QBXMLMsgsRq "
                              "onError=\"stopOnError\"><CustomerQueryRq/></QBXMLMsgsRq></QBXML>";
    Client slow(port);
    std::string many;
    for (int i = 0; i < 40; ++i) many += query + EM;
    ASSERT_TRUE(slow.Send(many));
    Client other(port);
    ASSERT_TRUE(other.Send(std::string("QUICKBOOKSINFO") + EM));
    bool ended = false;
    EXPECT_NE(other.ReadReply(std::chrono::seconds(30), ended).find("<ProductName>"), std::string::npos)
        << "another client was held up";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Each reply is over a megabyte: the system's buffers take a few, then
    // the slow client's queries wait.
    const int dispatched = StatusCount("Request Processed") - before;
    EXPECT_LT(dispatched, 20) << dispatched << " queries went on while their replies were untaken";
    std::string received;
    for (int replies = 0; replies < 40 && !ended;) {
        received += slow.ReadReply(std::chrono::seconds(30), ended);
        replies = static_cast<int>(std::count(received.begin(), received.end(), EM));
        if (replies < 40 && received.find(EM) == std::string::npos && ended) break;
    }
    EXPECT_EQ(std::count(received.begin(), received.end(), EM), 40);
}

// A request file above MaxRequestSize is answered in the error form without
// being dispatched, and removed.
TEST_F(ReliabilityTest, ARequestFileAboveTheLimitIsAnsweredInTheErrorFormAndRemoved) {
    Start(0, "MaxRequestSize=1000\r\n");
    Drop("big.trn", CustomerAdd(std::string(5000, 'x')));
    ASSERT_TRUE(gateway->WaitFor([&] { return env.scratch.Exists("Response/big.trn"); })) << gateway->Out();
    EXPECT_EQ(env.scratch.Read("Response/big.trn").rfind("ERROR 7\r\n", 0), 0u) << env.scratch.Read("Response/big.trn");
    EXPECT_FALSE(env.scratch.Exists("Process/big.trn"));
    gateway->Signal(SIGTERM);
    ASSERT_TRUE(gateway->Wait());
    EXPECT_EQ(CustomerCount(), 0);
}

}  // namespace
}  // namespace tarn::test
