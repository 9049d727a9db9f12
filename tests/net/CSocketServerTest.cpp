#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/CSocket.h"
#include "net/CSocketServer.h"
#include "net/CSocketServerEvents.h"
#include "platform/EventLoop.h"
#include "support/LoopbackClient.h"
#include "util/RaisedError.h"

namespace tarn {
namespace {

using test::LoopbackClient;
using test::RunLoopUntil;

// Records the server's events as short lines and the data of each connection.
class RecordingServerEvents : public CSocketServerEvents {
public:
    std::vector<std::string> log;
    std::map<int16_t, std::string> data;
    std::function<void(int16_t)> onData;

    void DataArrival(int16_t SckIndex, const std::string& Data, int64_t bytesTotal, const std::string& RemoteIP,
                     const std::string&) override {
        EXPECT_EQ(static_cast<int64_t>(Data.size()), bytesTotal);
        EXPECT_EQ(RemoteIP, "127.0.0.1");
        data[SckIndex] += Data;
        if (onData) onData(SckIndex);
    }
    void Error(int16_t SckIndex, int32_t Number, const std::string& Description, int32_t Scode,
               const std::string& source) override {
        log.push_back("Error " + std::to_string(SckIndex) + " " + std::to_string(Number) + " " + Description + " " +
                      std::to_string(Scode) + " " + source);
    }
    void SocketOpened(int16_t SckIndex, int32_t LocalPort, const std::string& RemoteIP,
                      const std::string& RemoteHost) override {
        log.push_back("Opened " + std::to_string(SckIndex) + " " + std::to_string(LocalPort) + " " + RemoteIP + " " +
                      RemoteHost);
    }
    void SocketClosed(int16_t SckIndex, int32_t, const std::string& RemoteIP, const std::string&) override {
        log.push_back("Closed " + std::to_string(SckIndex) + " " + RemoteIP);
    }
    void ServerStarted() override { log.push_back("ServerStarted"); }
    void ServerStopped() override { log.push_back("ServerStopped"); }
    void StartFailed() override { log.push_back("StartFailed"); }
    void ConnectionRefused(int32_t, const std::string& RemoteIP, const std::string&) override {
        log.push_back("Refused " + RemoteIP);
    }
    void ConnectionNotAllowed(int32_t, const std::string& RemoteIP) override { log.push_back("NotAllowed " + RemoteIP); }

    bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    bool Opened(int index) const {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& line) { return line.rfind("Opened " + std::to_string(index) + " ", 0) == 0; });
    }
};

class CSocketServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.StartServer(0, "127.0.0.1")); }

    // Connects one more client and waits until the server has opened it as `index`.
    LoopbackClient& Connect(int index) {
        clients.push_back(std::make_unique<LoopbackClient>(loop, server.ServerPort()));
        EXPECT_TRUE(RunLoopUntil(loop, [&] { return recorder.Opened(index); })) << "index " << index;
        return *clients.back();
    }

    EventLoop loop;
    RecordingServerEvents recorder;
    CSocketServer server{loop, &recorder};
    std::vector<std::unique_ptr<LoopbackClient>> clients;
};

TEST_F(CSocketServerTest, StartsOnAnEphemeralLoopbackPort) {
    EXPECT_TRUE(server.ServerStarted());
    EXPECT_GT(server.ServerPort(), 0);
    EXPECT_EQ(server.ServerIP(), "127.0.0.1");
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_TRUE(recorder.Has("ServerStarted"));
}

TEST_F(CSocketServerTest, ConnectionsGetTheLowestIndexesInTurn) {
    for (int index = 1; index <= 3; ++index) Connect(index);
    std::string port = std::to_string(server.ServerPort());
    for (int index = 1; index <= 3; ++index)
        EXPECT_TRUE(recorder.Has("Opened " + std::to_string(index) + " " + port + " 127.0.0.1 127.0.0.1"));
    EXPECT_EQ(server.ConnectionCount(), 3);
    EXPECT_EQ(server.GetState(2), CSocket::sckConnected);
    EXPECT_EQ(server.GetRemoteIP(2), "127.0.0.1");
}

TEST_F(CSocketServerTest, DataOfEachConnectionArrivesInOrder) {
    LoopbackClient& first = Connect(1);
    LoopbackClient& second = Connect(2);
    std::string expectFirst, expectSecond;
    for (int piece = 0; piece < 200; ++piece) {
        const std::string number = std::to_string(piece);
        const std::string a = "a" + number + ";", b = "b" + number + ";";
        first.Send(a);
        second.Send(b);
        expectFirst += a;
        expectSecond += b;
        if (piece % 20 == 0) loop.ProcessPendingEvents();
    }
    ASSERT_TRUE(RunLoopUntil(loop, [&] {
        return recorder.data[1].size() == expectFirst.size() && recorder.data[2].size() == expectSecond.size();
    }));
    EXPECT_EQ(recorder.data[1], expectFirst);
    EXPECT_EQ(recorder.data[2], expectSecond);
    EXPECT_EQ(server.GetBytesReceived(1), static_cast<int64_t>(expectFirst.size()));
}

TEST_F(CSocketServerTest, RepliesReachTheirOwnConnection) {
    recorder.onData = [&](int16_t index) { server.SendData("to " + std::to_string(index), index); };
    LoopbackClient& first = Connect(1);
    LoopbackClient& second = Connect(2);
    second.Send("?");
    first.Send("?");
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return first.Received() == "to 1" && second.Received() == "to 2"; }));
    server.BroadcastData("all");
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return first.Received() == "to 1all" && second.Received() == "to 2all"; }));
}

TEST_F(CSocketServerTest, AnEndedConnectionsIndexIsReused) {
    struct Case {
        const char* name;
        std::function<void(LoopbackClient&)> end;
        std::string event;
    } cases[] = {
        {"orderly close", [](LoopbackClient& client) { client.Close(); }, "Closed 2 127.0.0.1"},
        {"reset", [](LoopbackClient& client) { client.Reset(); },
         "Error 2 10054 Connection closed by Remote server. 0 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.StopServer();
        ASSERT_TRUE(server.StartServer(0, "127.0.0.1"));
        clients.clear();
        recorder.log.clear();
        for (int index = 1; index <= 3; ++index) Connect(index);
        c.end(*clients[1]);
        ASSERT_TRUE(RunLoopUntil(loop, [&] { return recorder.Has(c.event); }));
        EXPECT_EQ(server.ConnectionCount(), 3);  // the ended entry still counts
        recorder.log.clear();
        Connect(2);
        EXPECT_EQ(server.ConnectionCount(), 3);
        Connect(4);
    }
}

TEST_F(CSocketServerTest, SendingToAConnectionThatIsGoneFailsWith40006) {
    LoopbackClient& client = Connect(1);
    client.Close();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return recorder.Has("Closed 1 127.0.0.1"); }));
    for (int16_t index : {int16_t{1}, int16_t{2}, int16_t{0}, int16_t{-1}}) {
        try {
            server.SendData("x", index);
            ADD_FAILURE() << "sent to " << index;
        } catch (const RaisedError& error) {
            EXPECT_EQ(error.Number, 40006);
            EXPECT_EQ(error.Source, "CSocket.SendData");
        }
    }
}

TEST_F(CSocketServerTest, StartingOnAPortInUseFails) {
    CSocketServer other(loop, &recorder);
    recorder.log.clear();
    EXPECT_FALSE(other.StartServer(server.ServerPort(), "127.0.0.1"));
    EXPECT_FALSE(other.ServerStarted());
    EXPECT_TRUE(recorder.Has("StartFailed"));
    // Why it failed stays to be told, until a start succeeds.
    ASSERT_TRUE(other.StartError());
    EXPECT_EQ(other.StartError()->Number, 10048);
    EXPECT_EQ(other.StartError()->Description, "Address already in use.");
    EXPECT_EQ(other.StartError()->Source, "CSocket.Bind");
    const int32_t port = server.ServerPort();
    server.StopServer();
    EXPECT_TRUE(other.StartServer(port, "127.0.0.1"));
    EXPECT_FALSE(other.StartError());
}

TEST(CSocketServerAllowList, ClosesAConnectionFromOutsideTheListAndAdmitsTheRange) {
    EventLoop loop;
    RecordingServerEvents recorder;
    CSocketServer server{loop, &recorder};
    std::string error;
    server.SetAllowList(AddressAllowList::Parse("127.0.0.0/8", error).value());
    ASSERT_TRUE(server.StartServer(0, "::"));
    LoopbackClient outsider(loop, server.ServerPort(), "::1");
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return recorder.Has("NotAllowed ::1"); }));
    // Closed by the server without a connection index.
    EXPECT_TRUE(RunLoopUntil(loop, [&] { return outsider.Ended(); }));
    EXPECT_EQ(server.ConnectionCount(), 0);
    LoopbackClient insider(loop, server.ServerPort(), "127.0.0.1");
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return recorder.Opened(1); }));
    insider.Send("x");
    EXPECT_TRUE(RunLoopUntil(loop, [&] { return recorder.data[1] == "x"; }));
    EXPECT_FALSE(insider.Ended());
}

TEST_F(CSocketServerTest, StopServerClosesEveryConnection) {
    for (int index = 1; index <= 3; ++index) Connect(index);
    recorder.log.clear();
    server.StopServer();
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_FALSE(server.ServerStarted());
    EXPECT_EQ(server.State(), "Closed");
    EXPECT_EQ(server.ServerPort(), 0);
    EXPECT_TRUE(recorder.Has("ServerStopped"));
    ASSERT_TRUE(RunLoopUntil(loop, [&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& client) { return client->Ended(); });
    }));
    EXPECT_FALSE(recorder.Has("Closed 1 127.0.0.1"));
    ASSERT_TRUE(server.StartServer(0, ""));
    EXPECT_EQ(server.ServerIP(), "0.0.0.0");
    Connect(1);
}

TEST_F(CSocketServerTest, AHandlerMayStopTheServer) {
    recorder.onData = [&](int16_t) { server.StopServer(); };
    LoopbackClient& first = Connect(1);
    LoopbackClient& second = Connect(2);
    second.Send("stop");
    second.Close();
    first.Send("more");
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return first.Ended(); }));
    EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST_F(CSocketServerTest, AConnectionBeyondTheHighestIndexIsClosedAtOnce) {
    CSocketServer small(loop, &recorder, 2);
    ASSERT_TRUE(small.StartServer(0, "127.0.0.1"));
    std::vector<std::unique_ptr<LoopbackClient>> peers;
    for (int i = 0; i < 3; ++i) peers.push_back(std::make_unique<LoopbackClient>(loop, small.ServerPort()));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return recorder.Has("Refused 127.0.0.1"); }));
    EXPECT_EQ(small.ConnectionCount(), 2);
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return peers[2]->Ended(); }));
    EXPECT_FALSE(peers[0]->Ended());
    peers[0]->Close();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return recorder.Has("Closed 1 127.0.0.1"); }));
    recorder.log.clear();
    peers.push_back(std::make_unique<LoopbackClient>(loop, small.ServerPort()));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return recorder.Opened(1); }));
}

TEST_F(CSocketServerTest, AConnectionThatFindsNoFreeDescriptorIsClosedAndServingGoesOn) {
    // One connection first, so nothing done while descriptors are short is
    // done for the first time (the sanitizers' own checks need descriptors).
    Connect(1).Close();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return recorder.Has("Closed 1 127.0.0.1"); }));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    LoopbackClient starved(loop, server.ServerPort());
    // Use up every descriptor below a lowered limit.
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(open("/dev/null", O_RDONLY | O_CLOEXEC)) + 1;
    std::vector<int> fillers{static_cast<int>(low.rlim_cur) - 1};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    bool ended = RunLoopUntil(loop, [&] { return starved.Ended(); });
    for (int fd : fillers) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(server.ConnectionCount(), 1);
    recorder.log.clear();
    Connect(1);
}

}  // namespace
}  // namespace tarn
