#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/CSocket.h"
#include "transport/SocketCodec.h"
#include "transport/SocketTransportRig.h"

namespace tarn {
namespace {

using test::LoopbackClient;
using test::RunLoopUntil;
using Lines = std::vector<std::string>;

class SocketTransportTest : public ::testing::Test, protected test::SocketTransportRig {
protected:
    // The communication-log lines of connection `index` that hold `text`.
    Lines CommLogOf(int index, const std::string& text) const {
        Lines lines;
        for (const std::string& line : host.CommLogStarting("Socket " + std::to_string(index) + "\t"))
            if (line.find(text) != std::string::npos) lines.push_back(line);
        return lines;
    }
    bool SlotsAllFree() const {
        const SocketSlots& slots = transport.Slots();
        return slots.FreeCount() == slots.StorageSize() && slots.PendingCount() == 0 && slots.AnsweredCount() == 0 &&
               slots.QueuedCount() == 0;
    }
};

TEST_F(SocketTransportTest, ARequestInThreeSegmentsIsAnsweredOnce) {
    LoopbackClient& client = Connect();
    for (const std::string& segment : Lines{"<QBXML>", "<Rq/>", std::string("</QBXML>") + EM}) Send(client, segment);
    EXPECT_EQ(CommLogOf(1, "Data Arrival: ").size(), 3u);
    Tick();
    Tick();
    EXPECT_EQ(host.Requests, Lines{"<QBXML><Rq/></QBXML>"});
    ASSERT_TRUE(WaitReplies(client, 1));
    EXPECT_EQ(client.Received(), Framed("<Rs/>"));
    EXPECT_EQ(CommLogOf(1, "Results: "), Lines{"Socket 1\tResults: <Rs/>"});
}

TEST_F(SocketTransportTest, TheAnsweringTickSleepsWhileNothingIsQueued) {
    EXPECT_TRUE(tmrSocketProcess.Idle());
    LoopbackClient& client = Connect();
    Send(client, "<Rq>");
    EXPECT_TRUE(tmrSocketProcess.Idle()) << "a request without its end marker is not queued";
    Send(client, std::string("</Rq>") + EM);
    EXPECT_FALSE(tmrSocketProcess.Idle());
    Tick();
    ASSERT_TRUE(WaitReplies(client, 1));
    EXPECT_TRUE(tmrSocketProcess.Idle());
    EXPECT_TRUE(tmrSocketProcess.Enabled());
    // A request whose connection ends before its turn leaves nothing to tick for.
    host.Busy = true;
    Send(client, std::string("<Rq/>") + EM);
    EXPECT_FALSE(tmrSocketProcess.Idle());
    client.Close();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return transport.Slots().QueuedCount() == 0; }));
    EXPECT_TRUE(tmrSocketProcess.Idle());
}

TEST_F(SocketTransportTest, EveryEndMarkerInAChunkCompletesARequestInOrder) {
    const struct {
        const char* name;
        std::vector<std::string> chunks;
        Lines requests;
    } cases[] = {
        {"two in one chunk", {std::string("A") + EM + "B" + EM}, {"A", "B"}},
        {"the rest begins the next request", {std::string("A") + EM + "B", std::string("C") + EM}, {"A", "BC"}},
        {"the marker alone ends what came before", {"X", std::string(1, EM)}, {"X"}},
        {"a marker alone is an empty request", {std::string(1, EM)}, {""}},
        {"markers back to back", {std::string("P") + EM + EM + "Q" + EM}, {"P", "", "Q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.Requests.clear();
        LoopbackClient& client = Connect();
        for (const std::string& chunk : c.chunks) Send(client, chunk);
        for (size_t i = 0; i < c.requests.size(); ++i) Tick();
        EXPECT_EQ(host.Requests, c.requests);
        ASSERT_TRUE(WaitReplies(client, c.requests.size()));
        client.Close();
    }
}

TEST_F(SocketTransportTest, TheCommunicationLogFollowsEachRequest) {
    host.Replies.push_back({0, "ok"});
    LoopbackClient& client = Connect();
    Send(client, std::string("Hi") + EM);
    Tick();
    EXPECT_EQ(host.CommLogStarting("Socket 1\t"), (Lines{
                                                      "Socket 1\tData Arrival: Hi" + std::string(1, EM),
                                                      "Socket 1\tResize socket Storage Array: 10",
                                                      "Socket 1\tStorage Array Position: 1",
                                                      "Socket 1\tLooking for End of data: 3",
                                                      "Socket 1\tAdds to Process Queue",
                                                      "Socket 1\tResults: ok",
                                                  }));
}

TEST_F(SocketTransportTest, ALongResponseGoesOutAsHeaderBlocksAndEndMarker) {
    const std::string response = std::string(12000, 'a') + std::string(8000, 'b') + std::string(5000, 'c');
    host.Replies.push_back({0, response});
    LoopbackClient& client = Connect();
    Send(client, std::string("<Rq/>") + EM);
    Tick();
    ASSERT_TRUE(WaitReplies(client, 1));
    EXPECT_EQ(client.Received(), "25002" + std::string(1, FM) + response + EM);
    const Lines results = CommLogOf(1, "Results: ");
    ASSERT_EQ(results.size(), 3u);
    const std::string prefix = "Socket 1\tResults: ";
    EXPECT_EQ(results[0], prefix + response.substr(0, 10000));
    EXPECT_EQ(results[1], prefix + response.substr(10000, 10000));
    EXPECT_EQ(results[2], prefix + response.substr(20000));
}

TEST_F(SocketTransportTest, ALargeResponseGoesOutTheSameWithTheLogOnOrOff) {
    // Line ends everywhere, one of them cut by the first block boundary.
    std::string response;
    for (int line = 0; response.size() < 300000; ++line) response += std::string(line % 97, 'x') + "\r\n";
    response.replace(9999, 2, "\r\n");
    std::string expected = std::to_string(response.size() + 2) + FM;
    expected += SocketCodec::Block(response) + EM;
    for (const bool logOn : {true, false}) {
        SCOPED_TRACE(logOn);
        host.LogOn = logOn;
        host.Replies.push_back({0, response});
        LoopbackClient& client = Connect();
        Send(client, std::string("<Rq/>") + EM);
        Tick();
        ASSERT_TRUE(WaitReplies(client, 1));
        EXPECT_TRUE(client.Received() == expected);
        client.Close();
    }
}

TEST_F(SocketTransportTest, LineEndsOfTheResponseBecomeFieldMarks) {
    const struct {
        int32_t blockSize;
        std::string response;
        std::string sent;
    } cases[] = {
        {10000, "A\r\nB", std::string("6") + FM + "A" + FM + "B" + EM},
        // A line end cut by a block boundary is one field mark all the same.
        {2, "A\r\nB", std::string("6") + FM + "A" + FM + "B" + EM},
        {1, "\r\n\r\n", std::string("6") + FM + FM + FM + EM},
        {3, "A\r\nB", std::string("6") + FM + "A" + FM + "B" + EM},
        {10000, "", std::string("2") + FM + EM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blockSize);
        fields.BlockSize = c.blockSize;
        host.Replies.push_back({0, c.response});
        LoopbackClient& client = Connect();
        Send(client, std::string("Rq") + EM);
        Tick();
        ASSERT_TRUE(WaitReplies(client, 1));
        EXPECT_EQ(client.Received(), c.sent);
        client.Close();
    }
}

TEST_F(SocketTransportTest, AnErrorResultIsSentInTheErrorForm) {
    const struct {
        const char* name;
        float result;
        std::string message;
        std::string sent;
    } cases[] = {
        {"with a validation report", 1024, "Line 1\r\nbad element",
         std::string("ERROR: 1024") + FM + "Line 1\r\nbad element" + EM},
        {"without validation", 1024, "", std::string("ERROR: 1024") + FM + EM},
        {"a failed open", 1031, "You must Test", std::string("ERROR: 1031") + FM + "You must Test" + EM},
        // 0x80010105 from the back end: a failure, though its number is below 0.
        {"a number below 0", -196347, "", std::string("ERROR: -196347") + FM + EM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.Replies.push_back({c.result, c.message});
        LoopbackClient& client = Connect();
        Send(client, std::string("<bad") + EM);
        Tick();
        ASSERT_TRUE(WaitReplies(client, 1));
        EXPECT_EQ(client.Received(), c.sent);
        EXPECT_EQ(CommLogOf(IndexOf(client), "Results: ").back(),
                  "Socket " + std::to_string(IndexOf(client)) + "\tResults: " + c.sent);
        client.Close();
    }
}

TEST_F(SocketTransportTest, RequestsCompletedInOneTickAreAnsweredInOrderOnePerTick) {
    LoopbackClient& first = Connect();
    LoopbackClient& second = Connect();
    Send(second, std::string("second") + EM);
    Send(first, std::string("first") + EM);
    Tick();
    EXPECT_EQ(host.Requests, Lines{"second"});
    Tick();
    EXPECT_EQ(host.Requests, (Lines{"second", "first"}));
    ASSERT_TRUE(WaitReplies(first, 1));
    ASSERT_TRUE(WaitReplies(second, 1));
}

TEST_F(SocketTransportTest, TheDispatcherSeesCurrentSocketOnlyWhileItWorks) {
    std::vector<int16_t> seen;
    host.WhileDispatching = [&](const std::string&) { seen.push_back(fields.CurrentSocket); };
    Connect();
    LoopbackClient& second = Connect();
    Send(second, std::string("x") + EM);
    Tick();
    EXPECT_EQ(seen, std::vector<int16_t>{2});
    EXPECT_EQ(host.Labels, (Lines{"Socket 2"}));
    EXPECT_EQ(fields.CurrentSocket, 0);
}

TEST_F(SocketTransportTest, TheLoadingNoticeReachesTheWaitingClientBeforeItsAnswer) {
    host.WhileDispatching = [&](const std::string&) {
        host.InHand->Reply->LoadingNotice();
    };
    LoopbackClient& client = Connect();
    Send(client, std::string("Rq") + EM);
    Tick();
    ASSERT_TRUE(WaitReplies(client, 2));
    EXPECT_EQ(client.Received(), std::string("ERROR: 99") + EM + Framed("<Rs/>"));
}

TEST_F(SocketTransportTest, NothingIsDispatchedWhileAnotherRequestIsInProgress) {
    LoopbackClient& client = Connect();
    Send(client, std::string("A") + EM + "B" + EM);
    host.Busy = true;
    Tick();
    EXPECT_TRUE(host.Requests.empty());
    bool folderPass = true;
    transport.SetMayDispatch([&] { return !folderPass; });
    host.Busy = false;
    Tick();
    EXPECT_TRUE(host.Requests.empty());
    folderPass = false;
    // A tick that comes while the dispatcher works (nested) starts nothing.
    host.WhileDispatching = [&](const std::string&) { transport.tmrSocketProcess_Timer(); };
    Tick();
    EXPECT_EQ(host.Requests, Lines{"A"});
    Tick();
    EXPECT_EQ(host.Requests, (Lines{"A", "B"}));
}

TEST_F(SocketTransportTest, WithIntervalZeroRequestsAreAnsweredWithoutWaitingForATick) {
    fields.SocketInterval = 0;
    transport.ApplyInterval();
    LoopbackClient& client = Connect();
    const MonoTime start = clock.Monotonic();
    client.Send(std::string("A") + EM + "B" + EM + "C" + EM);
    ASSERT_TRUE(WaitReplies(client, 3));
    EXPECT_EQ(clock.Monotonic(), start);
    EXPECT_EQ(host.Requests, (Lines{"A", "B", "C"}));
    // A request that had to wait for another dispatch is taken by the retry tick.
    host.Busy = true;
    Send(client, std::string("D") + EM);
    host.Busy = false;
    EXPECT_EQ(host.Requests.size(), 3u);
    loop.RunFor(std::chrono::milliseconds(SocketTransport::kRetryIntervalMs));
    EXPECT_EQ(host.Requests.size(), 4u);
}

TEST_F(SocketTransportTest, WithIntervalZeroARequestWaitingForAnotherDispatchLeavesTheLoopIdle) {
    fields.SocketInterval = 0;
    transport.ApplyInterval();
    LoopbackClient& client = Connect();
    host.Busy = true;
    Send(client, std::string("A") + EM);
    // QuickBooks may take minutes to load: after the one look at the new
    // request the loop must not spin meanwhile.
    int passesWithWork = 0;
    for (int pass = 0; pass < 5; ++pass) passesWithWork += loop.ProcessPendingEvents() ? 1 : 0;
    EXPECT_LE(passesWithWork, 1);
    host.Busy = false;
    loop.RunFor(std::chrono::milliseconds(SocketTransport::kRetryIntervalMs));
    EXPECT_EQ(host.Requests, Lines{"A"});
}

TEST_F(SocketTransportTest, AClientThatLeavesItsRepliesUntakenWaitsWhileTheOthersGoAhead) {
    fields.MaxUnsentOutput = 100000;
    const std::string big(20 * 1024 * 1024, 'r');  // more than the system's buffers take
    host.Replies = {{0, big}, {0, "<B1/>"}, {0, "<A2/>"}, {0, "<A3/>"}};
    LoopbackClient& slow = Connect();
    LoopbackClient& other = Connect();
    slow.SetReading(false);
    Send(slow, std::string("A1") + EM + "A2" + EM + "A3" + EM);
    Tick();
    Send(other, std::string("B1") + EM);
    for (int tick = 0; tick < 5; ++tick) Tick();
    ASSERT_TRUE(WaitReplies(other, 1));
    EXPECT_EQ(Replies(other.Received()), Lines{Framed("<B1/>")});
    EXPECT_EQ(host.Requests, (Lines{"A1", "B1"})) << "the slow client's next request was dispatched";
    slow.SetReading(true);
    ASSERT_TRUE(RunLoopUntil(loop, [&] {
        Tick();
        return Replies(slow.Received()).size() >= 3;
    }));
    EXPECT_EQ(host.Requests, (Lines{"A1", "B1", "A2", "A3"}));
    EXPECT_EQ(Replies(slow.Received()), (Lines{Framed(big), Framed("<A2/>"), Framed("<A3/>")}));
}

TEST_F(SocketTransportTest, AConnectionWithManyRequestsWaitingIsNotReadUntilTheyDrain) {
    LoopbackClient& client = Connect();
    host.Busy = true;
    std::string many;
    for (int i = 0; i < SocketTransport::kPauseReadingAt; ++i) {
        many += 'R';
        many += std::to_string(i);
        many += EM;
    }
    Send(client, many);
    EXPECT_EQ(CommLogOf(1, "Reading paused").size(), 1u);
    const int64_t before = oSocketServer->GetBytesReceived(1);
    client.Send(std::string("LATE") + EM);
    loop.RunFor(std::chrono::milliseconds(50));
    EXPECT_EQ(oSocketServer->GetBytesReceived(1), before) << "read while paused";
    host.Busy = false;
    ASSERT_TRUE(RunLoopUntil(loop, [&] {
        Tick();
        return host.Requests.size() >= static_cast<size_t>(SocketTransport::kPauseReadingAt) + 1;
    }));
    EXPECT_EQ(host.Requests.back(), "LATE");
    EXPECT_EQ(CommLogOf(1, "Reading resumed").size(), 1u);
}

TEST_F(SocketTransportTest, AtShutdownTheRequestInHandIsAnsweredAndTheQueuedOnesClosedUndispatched) {
    LoopbackClient& inHand = Connect();
    LoopbackClient& queued = Connect();
    LoopbackClient& idle = Connect();
    Send(queued, std::string("Q") + EM);  // waits behind the one in hand
    host.WhileDispatching = [&](const std::string&) {
        transport.BeginShutdown();
        host.WhileDispatching = nullptr;
    };
    Send(inHand, std::string("H") + EM);
    // "Q" came first: let it be the one in hand instead, whichever is taken first.
    for (int tick = 0; tick < 5; ++tick) Tick();
    ASSERT_EQ(host.Requests.size(), 1u) << "a queued request was dispatched after the shutdown began";
    LoopbackClient& answered = host.Requests[0] == "H" ? inHand : queued;
    LoopbackClient& closed = host.Requests[0] == "H" ? queued : inHand;
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return answered.Ended() && closed.Ended() && idle.Ended(); }));
    EXPECT_EQ(answered.Received(), Framed("<Rs/>"));
    EXPECT_EQ(closed.Received(), "");
    EXPECT_EQ(idle.Received(), "");
    EXPECT_FALSE(transport.AnswerOutstanding());
}

TEST_F(SocketTransportTest, ASlotIsFreeAgainOnceItsReplyIsSent) {
    LoopbackClient& client = Connect();
    for (int i = 0; i < 25; ++i) {
        Send(client, "Rq" + std::to_string(i) + EM);
        Tick();
    }
    ASSERT_TRUE(WaitReplies(client, 25));
    EXPECT_EQ(transport.Slots().StorageSize(), 10);
    EXPECT_TRUE(SlotsAllFree());
    EXPECT_EQ(CommLogOf(1, "Resize socket Storage Array").size(), 1u);
}

TEST_F(SocketTransportTest, TheStorageGrowsByTenWhenEverySlotIsHeld) {
    for (int i = 1; i <= 11; ++i) Send(Connect(), "partial");
    EXPECT_EQ(transport.Slots().StorageSize(), 20);
    EXPECT_EQ(host.CommLogStarting("Socket 1\tResize"), Lines{"Socket 1\tResize socket Storage Array: 10"});
    EXPECT_EQ(host.CommLogStarting("Socket 11\tResize"), Lines{"Socket 11\tResize socket Storage Array: 20"});
    EXPECT_EQ(CommLogOf(11, "Storage Array Position: "), Lines{"Socket 11\tStorage Array Position: 11"});
}

TEST_F(SocketTransportTest, AnEndedConnectionLeavesNothingForTheNextOneOfItsIndex) {
    const struct {
        const char* name;
        void (LoopbackClient::*end)();
        std::string logged;
    } cases[] = {
        {"orderly close", &LoopbackClient::Close, ""},
        {"reset", &LoopbackClient::Reset, "Socket Error 1 - 10054 - Connection closed by Remote server."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.Requests.clear();
        host.CommLog.clear();
        LoopbackClient& old = Connect();
        ASSERT_EQ(IndexOf(old), 1);
        Send(old, std::string("done") + EM + "half");
        (old.*c.end)();
        ASSERT_TRUE(RunLoopUntil(loop, [&] { return SlotsAllFree(); }));
        if (!c.logged.empty()) {
            EXPECT_EQ(host.CommLogStarting("Socket Error"), Lines{c.logged});
        }
        EXPECT_EQ(CommLogOf(1, "dropped unanswered").size(), 1u);
        LoopbackClient& next = Connect();
        ASSERT_EQ(IndexOf(next), 1);
        Send(next, std::string("fresh") + EM);
        Tick();
        Tick();
        EXPECT_EQ(host.Requests, Lines{"fresh"});
        ASSERT_TRUE(WaitReplies(next, 1));
        EXPECT_EQ(next.Received(), Framed("<Rs/>"));
        next.Close();
        ASSERT_TRUE(RunLoopUntil(loop, [&] { return SlotsAllFree(); }));
    }
}

TEST_F(SocketTransportTest, AConnectionEndingWhileItsRequestIsAnsweredGetsNoReplyNorDoesItsSuccessor) {
    LoopbackClient& old = Connect();
    LoopbackClient* successor = nullptr;
    host.WhileDispatching = [&](const std::string&) {
        old.Close();
        ASSERT_TRUE(RunLoopUntil(loop, [&] { return transport.Slots().AnsweredCount() == 1 && !host.CommLog.empty(); }));
        successor = &Connect();
    };
    Send(old, std::string("Rq") + EM);
    Tick();
    ASSERT_NE(successor, nullptr);
    EXPECT_EQ(IndexOf(*successor), 1);
    EXPECT_EQ(CommLogOf(1, "the answer is dropped").size(), 1u);
    loop.RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(successor->Received(), "");
    EXPECT_TRUE(SlotsAllFree());
}

TEST_F(SocketTransportTest, TheLoadingNoticeOfAnEndedConnectionDoesNotReachTheClientThatTookItsIndex) {
    LoopbackClient& old = Connect();
    LoopbackClient* successor = nullptr;
    host.WhileDispatching = [&](const std::string&) {
        old.Close();
        ASSERT_TRUE(RunLoopUntil(loop, [&] { return !host.CommLog.empty() && transport.Slots().AnsweredCount() == 1; }));
        successor = &Connect();
        // What the loading watchdog does while QuickBooks is still loading.
        EXPECT_FALSE(host.InHand->Reply->ClientPresent());
        host.InHand->Reply->LoadingNotice();
    };
    Send(old, std::string("Rq") + EM);
    Tick();
    ASSERT_NE(successor, nullptr);
    ASSERT_EQ(IndexOf(*successor), 1);
    loop.RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(successor->Received(), "");
}

TEST_F(SocketTransportTest, ARequestPastMaxRequestSizeIsRefusedAfterTheOnesBeforeIt) {
    fields.MaxRequestSize = 16;
    LoopbackClient& client = Connect();
    Send(client, std::string("ok") + EM + std::string(10, 'x'));
    Send(client, std::string(10, 'y'));
    Send(client, std::string("ignored") + EM);
    EXPECT_EQ(transport.Slots().QueuedCount(), 2);
    Tick();
    Tick();
    EXPECT_EQ(host.Requests, Lines{"ok"});
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return client.Ended(); }));
    EXPECT_EQ(client.Received(),
              Framed("<Rs/>") + "ERROR: 7" + FM + "Request larger than 16 bytes without an end marker" + EM);
    EXPECT_TRUE(SlotsAllFree());
}

TEST_F(SocketTransportTest, ARequestOfExactlyMaxRequestSizeIsServed) {
    fields.MaxRequestSize = 4;
    LoopbackClient& client = Connect();
    Send(client, std::string("abcd") + EM);
    Tick();
    EXPECT_EQ(host.Requests, Lines{"abcd"});
}

TEST_F(SocketTransportTest, AFailedSendIsLoggedAndTheReplyStops) {
    host.WhileDispatching = [&](const std::string&) { oSocketServer->CloseAllSockets(); };
    LoopbackClient& client = Connect();
    Send(client, std::string("Rq") + EM);
    Tick();
    EXPECT_EQ(host.CommLogStarting("Socket Send Error: "),
              Lines{"Socket Send Error: 40006 (CSocket.SendData) Wrong protocol or connection state for the "
                    "requested transaction or request."});
    EXPECT_TRUE(CommLogOf(1, "Results: ").empty());
}

TEST_F(SocketTransportTest, StopServerWithOpenConnectionsThenStartingAfresh) {
    LoopbackClient& first = Connect();
    LoopbackClient& second = Connect();
    Send(first, std::string("queued") + EM);
    Send(second, "pending");
    oSocketServer->StopServer();
    transport.Release();
    EXPECT_EQ(oSocketServer->ConnectionCount(), 0);
    EXPECT_EQ(transport.Slots().StorageSize(), 0);
    EXPECT_TRUE(SlotsAllFree());
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return first.Ended() && second.Ended(); }));
    Tick();
    EXPECT_TRUE(host.Requests.empty());
    StartServer();
    LoopbackClient& again = Connect();
    Send(again, std::string("new") + EM);
    Tick();
    EXPECT_EQ(host.Requests, Lines{"new"});
    EXPECT_EQ(host.CommLogStarting("Socket 1\tResize").size(), 2u);
}

TEST_F(SocketTransportTest, AReplyIsHandedToItsConnectionWholeBeforeAnyOtherEventRuns) {
    fields.BlockSize = 4;
    host.Replies.push_back({0, "abcdefghij"});
    size_t blocksBeforeTheStop = 0;
    host.WhileDispatching = [&](const std::string&) {
        // An operator's menu command stopping the server as the reply goes out.
        loop.Post([&] {
            blocksBeforeTheStop = CommLogOf(1, "Results: ").size();
            oSocketServer->StopServer();
            transport.Release();
            oSocketServer.reset();
        });
    };
    LoopbackClient& client = Connect();
    Send(client, std::string("Rq") + EM);
    Tick();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return client.Ended(); }));
    EXPECT_EQ(blocksBeforeTheStop, 3u);
    EXPECT_EQ(CommLogOf(1, "Results: "), (Lines{"Socket 1\tResults: abcd", "Socket 1\tResults: efgh",
                                                "Socket 1\tResults: ij"}));
    EXPECT_EQ(client.Received(), Framed("abcdefghij"));
    EXPECT_TRUE(SlotsAllFree());
    Tick();
}

class SocketTransportIndexLimitTest : public ::testing::Test, protected test::SocketTransportRig {
protected:
    SocketTransportIndexLimitTest() : SocketTransportRig(1) {}
};

TEST_F(SocketTransportIndexLimitTest, AConnectionBeyondTheLastIndexIsClosedWithALogLine) {
    LoopbackClient& kept = Connect();
    LoopbackClient refused(loop, oSocketServer->ServerPort());
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return refused.Ended(); }));
    EXPECT_EQ(host.CommLogStarting("Socket\tConnection from 127.0.0.1 closed at once").size(), 1u);
    Send(kept, std::string("still served") + EM);
    Tick();
    EXPECT_EQ(host.Requests, Lines{"still served"});
}

TEST_F(SocketTransportTest, ARequestBeingReceivedIsHeldByItsConnectionAndMovesWholeIntoItsSlot) {
    LoopbackClient& client = Connect();
    const std::string text(4096, 'r');
    Send(client, text);
    ASSERT_NE(transport.Connection(1), nullptr);
    EXPECT_EQ(transport.Connection(1)->Partial(), text);
    EXPECT_EQ(host.CommLogStarting("Socket 1\tStorage Array Position: 1").size(),
              CommLogOf(1, "Data Arrival: ").size()) << "the slot is taken at the first chunk";
    EXPECT_EQ(transport.Slots().PendingCount(), 1);
    EXPECT_EQ(transport.Slots().Item(1).Data, "") << "the slot holds a partial request";
    const char* held = transport.Connection(1)->Partial().data();
    Send(client, std::string(1, EM) + "next");
    EXPECT_EQ(transport.Slots().QueuedCount(), 1);
    EXPECT_EQ(transport.Slots().Item(1).Data, text);
    EXPECT_EQ(transport.Slots().Item(1).Data.data(), held) << "the request was copied into its slot";
    EXPECT_EQ(transport.Connection(1)->Partial(), "next");
    Tick();
    EXPECT_EQ(host.Requests, Lines{text});
    client.Close();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return transport.Connection(1) == nullptr; }));
    EXPECT_TRUE(SlotsAllFree());
}

TEST_F(SocketTransportTest, AConnectionTheGatewayRefusedIgnoresWhatItSendsAndItsIndexStartsAfresh) {
    fields.MaxRequestSize = 4;
    LoopbackClient& refused = Connect();
    Send(refused, "toolong");
    ASSERT_NE(transport.Connection(1), nullptr);
    EXPECT_TRUE(transport.Connection(1)->Ignored());
    EXPECT_EQ(transport.Connection(1)->Partial(), "") << "the refused text is kept";
    Send(refused, std::string("ok") + EM);
    EXPECT_EQ(transport.Slots().QueuedCount(), 1) << "a request after the refused one was taken";
    Tick();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return refused.Ended(); }));
    EXPECT_TRUE(host.Requests.empty());
    ASSERT_NE(transport.Connection(1), nullptr);
    EXPECT_TRUE(transport.Connection(1)->Ignored()) << "closed by the gateway, before its close event";
    refused.Close();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return oSocketServer->GetState(1) == CSocket::sckClosed; }));
    LoopbackClient& next = Connect();
    ASSERT_EQ(IndexOf(next), 1);
    EXPECT_EQ(transport.Connection(1), nullptr) << "the refused client's state outlived it";
    Send(next, std::string("abc") + EM);
    Tick();
    EXPECT_EQ(host.Requests, Lines{"abc"});
    oSocketServer->StopServer();
    transport.Release();
    EXPECT_EQ(transport.Connection(1), nullptr);
}

}  // namespace
}  // namespace tarn
