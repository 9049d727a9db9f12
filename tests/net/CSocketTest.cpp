#include <gtest/gtest.h>

#include <sys/epoll.h>

#include <memory>
#include <string>
#include <vector>

#include "net/CSocket.h"
#include "net/CSocketEvents.h"
#include "net/MSocketSupport.h"
#include "platform/EventLoop.h"
#include "support/LoopbackClient.h"
#include "util/RaisedError.h"

namespace tarn {
namespace {

using test::LoopbackClient;
using test::RunLoopUntil;

// Records the events of one socket as short lines, in order.
class RecordingEvents : public CSocketEvents {
public:
    std::vector<std::string> log;
    std::vector<int> requests;
    int64_t progressSent = 0;
    int64_t lastRemaining = -1;
    std::function<void()> onData;

    void OnClose() override { log.push_back("Close"); }
    void OnConnectionRequest(int requestID) override { requests.push_back(requestID); }
    void OnDataArrival(int64_t bytesTotal) override {
        log.push_back("Data " + std::to_string(bytesTotal));
        if (onData) onData();
    }
    void OnError(int32_t Number, const std::string& Description, int32_t Scode, const std::string& source,
                 const std::string&, int32_t, bool&) override {
        log.push_back("Error " + std::to_string(Number) + " " + Description + " " + std::to_string(Scode) + " " +
                      source);
    }
    void OnSendComplete() override { log.push_back("SendComplete"); }
    void OnSendProgress(int64_t bytesSent, int64_t bytesRemaining) override {
        progressSent += bytesSent;
        lastRemaining = bytesRemaining;
    }
    int Count(const std::string& line) const { return static_cast<int>(std::count(log.begin(), log.end(), line)); }
};

// A listening socket on an ephemeral loopback port, and the connection it
// accepted from one loopback client.
class CSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener.SetEvents(&listenerEvents);
        listener.Bind(0, "127.0.0.1");
        listener.Listen();
    }

    // Connects a client and lets `connection` take over the accepted handle.
    std::unique_ptr<LoopbackClient> Connect() {
        auto client = std::make_unique<LoopbackClient>(loop, listener.LocalPort());
        EXPECT_TRUE(RunLoopUntil(loop, [&] { return !listenerEvents.requests.empty(); }));
        connection.SetEvents(&events);
        connection.Accept(listenerEvents.requests.back());
        return client;
    }

    // Everything the connection received so far, read out of its buffer.
    std::string ReadAll() { return received += connection.GetData(); }

    EventLoop loop;
    MSocketSupport support{loop};
    CSocket listener{support};
    RecordingEvents listenerEvents;
    CSocket connection{support};
    RecordingEvents events;
    std::string received;
};

TEST_F(CSocketTest, ListensOnThePortTheSystemPicked) {
    EXPECT_EQ(listener.State(), CSocket::sckListening);
    EXPECT_GT(listener.LocalPort(), 0);
    EXPECT_EQ(listener.LocalIP(), "127.0.0.1");
    EXPECT_TRUE(support.IsRegistered(listener.SocketHandle()));
}

TEST_F(CSocketTest, BindFailuresCarryTheirNumberTextAndSource) {
    struct Case {
        int32_t port;
        std::string address;
        int32_t number;
        std::string description;
    } cases[] = {
        {listener.LocalPort(), "127.0.0.1", 10048, "Address already in use."},
        {70000, "", 6, "Overflow"},
        {-1, "", 6, "Overflow"},
        // Not an address: looked up as a host name, which is not found.
        {0, "not an address", 11001, "Host not found."},
        {0, "no-such-host.invalid", 11001, "Host not found."},
        {0, "10.1", 10049, "Cannot assign requested address."},
        {0, "192.0.2.1", 10049, "Cannot assign requested address."},
        {0, "2001:db8::1", 10049, "Cannot assign requested address."},
    };
    for (const Case& c : cases) {
        CSocket socket(support);
        try {
            socket.Bind(c.port, c.address);
            ADD_FAILURE() << "bound " << c.port << " " << c.address;
        } catch (const RaisedError& error) {
            EXPECT_EQ(error.Number, c.number) << c.address;
            EXPECT_EQ(error.Description, c.description);
            EXPECT_EQ(error.Source, "CSocket.Bind");
        }
    }
}

TEST_F(CSocketTest, BindsToIpv6AddressesAndHostNames) {
    struct Case {
        std::string address;
        std::string localIP;
        std::string clientAddress;
    } cases[] = {
        {"::1", "::1", "::1"},
        // "::" takes IPv4 clients too; they read as IPv4 addresses.
        {"::", "::", "127.0.0.1"},
        {"::", "::", "::1"},
        {"localhost", "127.0.0.1", "127.0.0.1"},
        {"::ffff:127.0.0.1", "127.0.0.1", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        CSocket server(support);
        RecordingEvents serverEvents;
        server.SetEvents(&serverEvents);
        server.Bind(0, c.address);
        server.Listen();
        EXPECT_EQ(server.LocalIP(), c.localIP) << c.address;
        LoopbackClient client(loop, server.LocalPort(), c.clientAddress);
        ASSERT_TRUE(RunLoopUntil(loop, [&] { return !serverEvents.requests.empty(); })) << c.address;
        CSocket accepted(support);
        accepted.Accept(serverEvents.requests.back());
        EXPECT_EQ(accepted.RemoteHostIP(), c.clientAddress) << c.address;
        EXPECT_EQ(accepted.RemotePort(), client.LocalPort()) << c.address;
    }
}

TEST_F(CSocketTest, SendingWithoutAHandleFailsWith40006) {
    auto expectWrongState = [](CSocket& socket) {
        try {
            socket.SendData("x");
            ADD_FAILURE() << "sent without a connection";
        } catch (const RaisedError& error) {
            EXPECT_EQ(error.Number, 40006);
            EXPECT_EQ(error.Description,
                      "Wrong protocol or connection state for the requested transaction or request.");
            EXPECT_EQ(error.Source, "CSocket.SendData");
        }
    };
    CSocket fresh(support);
    expectWrongState(fresh);
    auto client = Connect();
    client->Close();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return events.Count("Close") == 1; }));
    expectWrongState(connection);
}

TEST_F(CSocketTest, AcceptedConnectionKnowsBothEnds) {
    auto client = Connect();
    EXPECT_EQ(connection.State(), CSocket::sckConnected);
    EXPECT_EQ(connection.RemoteHostIP(), "127.0.0.1");
    EXPECT_EQ(connection.RemoteHost(), "127.0.0.1");
    EXPECT_EQ(connection.RemotePort(), client->LocalPort());
    EXPECT_EQ(connection.LocalPort(), listener.LocalPort());
}

TEST_F(CSocketTest, DataSentJustBeforeTheCloseIsDeliveredBeforeOnClose) {
    auto client = Connect();
    events.onData = [&] { ReadAll(); };
    client->Send("hello ");
    client->Send("world");
    client->Close();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return !events.log.empty() && events.log.back() == "Close"; }));
    EXPECT_EQ(received, "hello world");
    EXPECT_EQ(connection.BytesReceived(), 11);
    EXPECT_EQ(connection.State(), CSocket::sckClosed);
    EXPECT_EQ(connection.SocketHandle(), -1);
    EXPECT_EQ(events.Count("Close"), 1);
    EXPECT_EQ(support.RegisteredCount(), 1u);
}

TEST_F(CSocketTest, DataArrivalReportsTheWholeBufferUntilItIsRead) {
    auto client = Connect();
    client->Send("abc");
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return events.Count("Data 3") == 1; }));
    client->Send("de");
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return events.Count("Data 5") == 1; }));
    EXPECT_EQ(connection.GetData(4), "abcd");
    EXPECT_EQ(connection.GetData(), "e");
}

TEST_F(CSocketTest, AResetIsReportedAs10054WithTheCloseNotificationAsSource) {
    auto client = Connect();
    client->Reset();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return !events.log.empty(); }));
    EXPECT_EQ(events.log, std::vector<std::string>{"Error 10054 Connection closed by Remote server. 0 32"});
    EXPECT_EQ(connection.State(), CSocket::sckError);
    EXPECT_EQ(connection.SocketHandle(), -1);
}

TEST_F(CSocketTest, SmallSendCompletesOnALaterPassWithoutAskingForWriteReadiness) {
    auto client = Connect();
    connection.SendData("reply");
    EXPECT_EQ(events.progressSent, 5);
    EXPECT_EQ(events.lastRemaining, 0);
    EXPECT_EQ(events.Count("SendComplete"), 0);
    EXPECT_EQ(loop.WatchedEvents(connection.SocketHandle()) & EPOLLOUT, 0u);
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return client->Received() == "reply"; }));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return events.Count("SendComplete") == 1; }));
}

TEST_F(CSocketTest, LargeSendGoesOutInPartsOnWriteReadiness) {
    auto client = Connect();
    client->SetReading(false);
    std::string big(8 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    connection.SendData(big);
    EXPECT_GT(connection.BytesToSend(), 0u);
    EXPECT_NE(loop.WatchedEvents(connection.SocketHandle()) & EPOLLOUT, 0u);
    loop.ProcessPendingEvents();
    EXPECT_EQ(events.Count("SendComplete"), 0);
    client->SetReading(true);
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return events.Count("SendComplete") == 1; }));
    EXPECT_EQ(connection.BytesToSend(), 0u);
    EXPECT_EQ(events.progressSent, static_cast<int64_t>(big.size()));
    EXPECT_EQ(events.lastRemaining, 0);
    EXPECT_EQ(loop.WatchedEvents(connection.SocketHandle()) & EPOLLOUT, 0u);
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return client->Received().size() == big.size(); }));
    EXPECT_TRUE(client->Received() == big);
}

TEST_F(CSocketTest, PiecesSentAndHandedOverWhileThePeerWaitsArriveInOrder) {
    auto client = Connect();
    client->SetReading(false);
    std::string big(4 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 + i / 512);
    std::string expected = "head";
    connection.SendData("head");
    for (int piece = 0; piece < 20; ++piece) {
        // Handed over, copied small, handed over small: one queue in order.
        const std::string part = big.substr(static_cast<size_t>(piece) * 200000, 200000);
        connection.SendOwned(std::string(part));
        connection.SendData(std::to_string(piece));
        connection.SendOwned(std::string(1, 'x'));
        expected += part + std::to_string(piece) + "x";
    }
    EXPECT_EQ(connection.BytesToSend() + static_cast<size_t>(events.progressSent), expected.size());
    client->SetReading(true);
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return client->Received().size() == expected.size(); }));
    EXPECT_TRUE(client->Received() == expected);
    EXPECT_EQ(connection.BytesToSend(), 0u);
}

TEST_F(CSocketTest, CloseSocketHalfClosesAndThePeersCloseEndsItWithoutOnClose) {
    auto client = Connect();
    connection.CloseSocket();
    EXPECT_EQ(connection.State(), CSocket::sckClosing);
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return client->Ended(); }));
    client->Send("late");
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return events.Count("Data 4") == 1; }));
    EXPECT_EQ(ReadAll(), "late");
    client->Close();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return connection.State() == CSocket::sckClosed; }));
    EXPECT_EQ(events.Count("Close"), 0);
    EXPECT_EQ(connection.SocketHandle(), -1);
}

TEST_F(CSocketTest, CloseSocketSendsWhatIsStillQueuedBeforeTheEnd) {
    auto client = Connect();
    client->SetReading(false);
    std::string big(4 << 20, 'q');
    connection.SendData(big);
    ASSERT_GT(connection.BytesToSend(), 0u);
    connection.CloseSocket();
    client->SetReading(true);
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return client->Ended(); }));
    EXPECT_EQ(client->Received().size(), big.size());
}

TEST_F(CSocketTest, AnOwnerMayDestroyTheSocketInsideItsEvent) {
    LoopbackClient client(loop, listener.LocalPort());
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return !listenerEvents.requests.empty(); }));
    RecordingEvents doomedEvents;
    auto doomed = std::make_unique<CSocket>(support);
    doomed->SetEvents(&doomedEvents);
    doomed->Accept(listenerEvents.requests.back());
    doomedEvents.onData = [&] { doomed.reset(); };
    // Data and the close arrive together: the close handling reads, notifies
    // and must then leave the destroyed socket alone.
    client.Send("bye");
    client.Close();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return doomed == nullptr; }));
    loop.ProcessPendingEvents();
    EXPECT_EQ(doomedEvents.log, std::vector<std::string>{"Data 3"});
    EXPECT_EQ(support.RegisteredCount(), 1u);
}

}  // namespace
}  // namespace tarn
