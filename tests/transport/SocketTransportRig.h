#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFields.h"
#include "net/CSocketServer.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "support/LoopbackClient.h"
#include "transport/FakeTransportHost.h"
#include "transport/SocketTransport.h"

namespace tarn::test {

// Hands every server event on to the transport and notes which connection
// index each accepted connection got.
class OpenedIndexes : public CSocketServerEvents {
public:
    explicit OpenedIndexes(CSocketServerEvents& to) : to_(to) {}

    void DataArrival(int16_t SckIndex, const std::string& Data, int64_t bytesTotal, const std::string& RemoteIP,
                     const std::string& RemoteHost) override {
        to_.DataArrival(SckIndex, Data, bytesTotal, RemoteIP, RemoteHost);
    }
    void Error(int16_t SckIndex, int32_t Number, const std::string& Description, int32_t Scode,
               const std::string& source) override {
        to_.Error(SckIndex, Number, Description, Scode, source);
    }
    void SocketOpened(int16_t SckIndex, int32_t LocalPort, const std::string& RemoteIP,
                      const std::string& RemoteHost) override {
        Opened.push_back(SckIndex);
        to_.SocketOpened(SckIndex, LocalPort, RemoteIP, RemoteHost);
    }
    void SocketClosed(int16_t SckIndex, int32_t LocalPort, const std::string& RemoteIP,
                      const std::string& RemoteHost) override {
        to_.SocketClosed(SckIndex, LocalPort, RemoteIP, RemoteHost);
    }
    void ConnectionRefused(int32_t LocalPort, const std::string& RemoteIP, const std::string& RemoteHost) override {
        ++Refused;
        to_.ConnectionRefused(LocalPort, RemoteIP, RemoteHost);
    }

    std::vector<int16_t> Opened;
    int Refused = 0;

private:
    CSocketServerEvents& to_;
};

// The socket protocol over a real loopback server and a scripted
// dispatcher, on a loop with a manual clock: ticks come only when a test
// moves the clock.
class SocketTransportRig {
public:
    static constexpr char EM = '\x1f';
    static constexpr char FM = '\xfe';

    explicit SocketTransportRig(int32_t highestIndex = CSocketServer::kHighestIndex) : highestIndex_(highestIndex) {
        fields.BlockSize = 10000;
        StartServer();
    }

    void StartServer() {
        oSocketServer = std::make_unique<CSocketServer>(loop, &events, highestIndex_);
        transport.StartAfresh();
        EXPECT_TRUE(oSocketServer->StartServer(0, "127.0.0.1"));
    }

    // A new client, once the server has opened its connection.
    LoopbackClient& Connect() {
        const size_t opened = events.Opened.size();
        clients.push_back(std::make_unique<LoopbackClient>(loop, oSocketServer->ServerPort()));
        EXPECT_TRUE(RunLoopUntil(loop, [&] { return events.Opened.size() > opened; }));
        if (events.Opened.size() > opened) index_[clients.back().get()] = events.Opened.back();
        return *clients.back();
    }
    // Sends and waits until the transport has taken in every byte.
    void Send(LoopbackClient& client, const std::string& data) {
        const int16_t index = IndexOf(client);
        const int64_t expected = oSocketServer->GetBytesReceived(index) + static_cast<int64_t>(data.size());
        client.Send(data);
        EXPECT_TRUE(RunLoopUntil(loop, [&] { return oSocketServer->GetBytesReceived(index) >= expected; }));
    }
    // The connection index the server gave a client.
    int16_t IndexOf(const LoopbackClient& client) const {
        auto found = index_.find(&client);
        return found == index_.end() ? int16_t{0} : found->second;
    }
    // One answering tick.
    void Tick() { loop.RunFor(std::chrono::milliseconds(fields.SocketInterval)); }
    // Waits until `client` holds `count` whole replies.
    bool WaitReplies(const LoopbackClient& client, size_t count) {
        return RunLoopUntil(loop, [&] { return Replies(client.Received()).size() >= count; });
    }
    static std::vector<std::string> Replies(const std::string& received) {
        std::vector<std::string> replies;
        size_t from = 0;
        for (size_t end; (end = received.find(EM, from)) != std::string::npos; from = end + 1)
            replies.push_back(received.substr(from, end + 1 - from));
        return replies;
    }
    // The framed reply of a successful answer without line ends.
    static std::string Framed(const std::string& response) {
        return std::to_string(response.size() + 2) + FM + response + EM;
    }

    ManualClock clock;
    EventLoop loop{clock};
    MainFields fields;
    FakeTransportHost host;
    std::unique_ptr<CSocketServer> oSocketServer;
    Timer tmrSocketProcess{loop, 100, true, [this] { transport.tmrSocketProcess_Timer(); }};
    SocketTransport transport{fields, loop, host, oSocketServer, tmrSocketProcess};
    OpenedIndexes events{transport.ServerEvents()};
    std::vector<std::unique_ptr<LoopbackClient>> clients;

private:
    int32_t highestIndex_;
    std::map<const LoopbackClient*, int16_t> index_;
};

}  // namespace tarn::test
