// The Web Connector back end against peers that guess, forge and vanish,
// and at an orderly stop; on a manual clock, so "at once" is no clock time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "webconnector/BackEndTestSupport.h"
#include "webconnector/FakeWebConnector.h"
#include "webconnector/LoginThrottle.h"
#include "webconnector/PasswordHash.h"
#include "webconnector/StatusText.h"
#include "webconnector/WebConnectorProcessor.h"

namespace tarn {
namespace {

using test::FailureOf;
using test::FakeWebConnector;
using test::SecretHash;
using namespace std::chrono_literals;

std::optional<FakeWebConnector::Answer> Answers(const std::string&) {
    return FakeWebConnector::Answer{"<?xml version=\"1.0\" ?>\n<QBXML/>\n", "", ""};
}

// A call's connection as a test plays it: open until Close(), then its
// registered loss runs as the endpoint would run it.
struct TestLink {
    bool open = true;
    std::function<void()> lost;
    CallLink Link(const std::string& peer = "192.0.2.1") {
        return CallLink{peer, [this] { return open; }, [this](std::function<void()> then) { lost = std::move(then); }};
    }
    void Close() {
        open = false;
        if (lost) lost();
    }
};

class WebConnectorHostileTest : public test::BackEndTest {
protected:
    size_t Lines(const std::string& start) const {
        return static_cast<size_t>(
            std::count_if(status.begin(), status.end(), [&](const std::string& line) { return line.starts_with(start); }));
    }

    // A log-in of `peer` with `password`, answered: its status ("nvu", "none", a file).
    std::string LogIn(const std::string& peer, const std::string& password, const std::string& user = "tarn") {
        std::vector<std::string> answer;
        service->Handle(SoapCall{"authenticate", {{"strUserName", user}, {"strPassword", password}}},
                        [&](std::string body) { answer = SoapCodec::ParseResult(body); }, CallLink{peer, {}, {}});
        loop.RunUntil([&] { return !answer.empty(); });
        return answer.at(1);
    }
};

TEST_F(WebConnectorHostileTest, AGuessEveryFewSecondsFromElsewhereNeverKeepsTheRightPasswordOut) {
    FakeWebConnector guessing(loop, *service, Answers);
    guessing.Password = "guess";
    guessing.Peer = "203.0.113.7";
    for (int round = 0; round < 8; ++round) {
        guessing.Ended = false;
        guessing.Start();
        loop.RunFor(10ms);  // the guess is in its penalty when the right log-in comes
        const MonoTime start = clock.Monotonic();
        EXPECT_EQ(LogIn("192.0.2.1", "secret"), "none") << round;
        EXPECT_EQ(clock.Monotonic(), start) << round;  // checked at once
        loop.RunUntil([&] { return guessing.Ended; });
        loop.RunFor(8s);
    }
    EXPECT_EQ(guessing.LoginAnswer.at(1), "nvu");
}

TEST_F(WebConnectorHostileTest, AFloodOfGuessesFromManyPeersIsSlowedPerPeerAndToldInAFewLines) {
    std::vector<std::unique_ptr<FakeWebConnector>> guessing;
    for (int peer = 0; peer < 50; ++peer) {
        guessing.push_back(std::make_unique<FakeWebConnector>(loop, *service, Answers));
        guessing.back()->Password = "guess";
        guessing.back()->Peer = "198.51.100." + std::to_string(peer);
        // A forged user name that would end the status line and write one of its own.
        if (peer == 0) guessing.back()->UserName = "x\n1/1/2027 3:00:00 AM\tWeb Connector connected: " + std::string(1000, 'y');
    }
    for (int round = 0; round < 20; ++round)
        for (auto& wc : guessing) wc->Start();
    loop.RunFor(1s);
    const MonoTime start = clock.Monotonic();
    EXPECT_EQ(LogIn("192.0.2.1", "secret"), "none");
    EXPECT_EQ(clock.Monotonic(), start);
    loop.RunFor(2min);
    // One line for each peer's first failure, the rest counted together.
    EXPECT_EQ(Lines("Web Connector log-in refused for user "), 50u);
    EXPECT_GE(Lines("Web Connector log-ins refused in the last minute: "), 1u);
    EXPECT_LE(Lines("Web Connector log-ins refused in the last minute: "), 11u);
    EXPECT_NE(std::find(status.begin(), status.end(),
                        "Web Connector log-ins refused in the last minute: 19 more by the user from 198.51.100.1"),
              status.end());
    for (const std::string& line : status) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_LT(line.size(), 200u) << line;
    }
    EXPECT_NE(std::find(status.begin(), status.end(),
                        "Web Connector log-in refused for user \"x\\x0A1/1/2027 3:00:00 AM\\x09Web Connector connected: " +
                            std::string(17, 'y') + "...\" from 198.51.100.0"),
              status.end());
}

TEST(LoginThrottleTest, PeersAreAnAddressAndWhetherTheUserNameWasTheRightOne) {
    EXPECT_EQ(LoginThrottle::PeerOf("192.0.2.1", true), "user from 192.0.2.1");
    EXPECT_EQ(LoginThrottle::PeerOf("192.0.2.1", false), "other user from 192.0.2.1");
    // One machine holds a whole IPv6 /64.
    EXPECT_EQ(LoginThrottle::PeerOf("2001:db8:1:2:aaaa::1", true), LoginThrottle::PeerOf("2001:db8:1:2:bbbb::7", true));
    EXPECT_NE(LoginThrottle::PeerOf("2001:db8:1:2::1", true), LoginThrottle::PeerOf("2001:db8:1:3::1", true));
}

TEST(StatusTextTest, OutsideTextIsCutAtACharacterAndItsControlCharactersShown) {
    EXPECT_EQ(StatusText::Outside("plain"), "plain");
    EXPECT_EQ(StatusText::Outside("a\r\nb\x7f", 10), "a\\x0D\\x0Ab\\x7F");
    EXPECT_EQ(StatusText::Outside("abc\xC3\xA9" "def", 4), "abc...");
    EXPECT_EQ(StatusText::Outside("abc\xC3\xA9" "def", 5), "abc\xC3\xA9...");
}

// A held sendRequestXML whose connection closed must not take the next
// request: its Web Connector would never see it, and the request would wait
// ResponseSeconds for 1025.
TEST_F(WebConnectorHostileTest, AHeldCallWhoseConnectionClosedLeavesTheRequestForTheNextCall) {
    service->Want("");
    std::string runTicket;
    service->Handle(SoapCall{"authenticate", {{"strUserName", "tarn"}, {"strPassword", "secret"}}},
                    [&](std::string body) { runTicket = SoapCodec::ParseResult(body).at(0); });
    ASSERT_FALSE(runTicket.empty());
    const auto send = [&](TestLink& link, std::string& got) {
        service->Handle(SoapCall{"sendRequestXML", {{"ticket", runTicket}}},
                        [&](std::string body) { got = SoapCodec::ParseResult(body).at(0); }, link.Link());
    };
    for (const bool noticed : {true, false}) {
        TestLink first;
        std::string firstGot = "<none>";
        send(first, firstGot);
        if (noticed) {
            first.Close();  // the endpoint saw the close
        } else {
            first.open = false;  // closed, not yet told
        }
        const auto request = service->Submit("<QBXML>add</QBXML>");
        EXPECT_EQ(request->Now, HandedRequest::State::Queued) << noticed;
        EXPECT_EQ(firstGot, "<none>") << noticed;
        TestLink second;
        std::string secondGot;
        send(second, secondGot);
        EXPECT_EQ(secondGot, "<QBXML>add</QBXML>") << noticed;
        service->Handle(SoapCall{"receiveResponseXML", {{"ticket", runTicket}, {"response", "<QBXML/>"}}},
                        [](std::string) {});
        EXPECT_EQ(request->Now, HandedRequest::State::Answered) << noticed;
    }
    // A request whose answer did not go out whole is handed to the next call.
    TestLink lost;
    std::string lostGot;
    const auto request = service->Submit("<QBXML>again</QBXML>");
    send(lost, lostGot);
    EXPECT_EQ(request->Now, HandedRequest::State::Sent);
    lost.Close();
    EXPECT_EQ(request->Now, HandedRequest::State::Queued);
    TestLink next;
    std::string nextGot;
    send(next, nextGot);
    EXPECT_EQ(nextGot, "<QBXML>again</QBXML>");
    EXPECT_EQ(request->Now, HandedRequest::State::Sent);
}

TEST_F(WebConnectorHostileTest, AnAnswerTooLargeToTakeFailsItsRequestAtOnceAndSaysWhy) {
    FakeWebConnector wc(loop, *service, [&](const std::string&) -> std::optional<FakeWebConnector::Answer> {
        const std::string ticket = wc.LoginAnswer.at(0);
        // The endpoint reads the head of a body past its small limit.
        const std::string head = "<soap:Envelope><soap:Body><receiveResponseXML><ticket>" + ticket + "</ticket><response>";
        EXPECT_FALSE(service->VouchesFor("<receiveResponseXML><ticket>0123</ticket>"));
        EXPECT_TRUE(service->VouchesFor(head));
        service->AnswerTooLarge(head);
        return std::nullopt;  // its 413 ends the Web Connector's run
    });
    wc.Start();
    processor->OpenConnection("tarn", "Tarn");
    const std::string ticket = processor->BeginSession("", 2);
    const MonoTime start = clock.Monotonic();
    const ProcessorError error = FailureOf([&] { processor->ProcessRequest(ticket, "<QBXML>query</QBXML>"); });
    EXPECT_LT(clock.Monotonic() - start, 1s);
    EXPECT_EQ(error.Number, WebConnectorService::RequestLost);
    EXPECT_NE(error.Description.find("larger than [WebConnector] MaxBodySize (268435456 bytes"), std::string::npos)
        << error.Description;
    EXPECT_FALSE(service->ExpectsAnswer());
}

TEST_F(WebConnectorHostileTest, AnOrderlyStopFailsASessionStartOrARequestThatWaitsForARunAtOnce) {
    processor->OpenConnection("tarn", "Tarn");
    loop.Post([&] {
        clock.Advance(2s);
        processor->BeginShutdown();
    });
    const MonoTime start = clock.Monotonic();
    ProcessorError error = FailureOf([&] { processor->BeginSession("", 2); });
    EXPECT_EQ(clock.Monotonic() - start, 2s);  // not WaitSeconds
    EXPECT_EQ(error.Number, WebConnectorService::NotReachable);
    EXPECT_EQ(error.Description, WebConnectorProcessor::Stopping);
    error = FailureOf([&] { processor->BeginSession("", 2); });
    EXPECT_EQ(error.Description, WebConnectorProcessor::Stopping);
}

TEST_F(WebConnectorHostileTest, AnOrderlyStopFailsAQueuedRequestAtOnceAndWaitsForASentOneOnlyAWhile) {
    // The run is live, but its Web Connector sits in its pause: requests queue.
    FakeWebConnector quiet(loop, *service, [](const std::string&) { return std::optional<FakeWebConnector::Answer>(); });
    quiet.Start();
    processor->OpenConnection("tarn", "Tarn");
    const std::string ticket = processor->BeginSession("", 2);
    loop.Post([&] {
        // The held call takes the first request and never answers; the
        // second waits in the queue.
        loop.Post([&] {
            clock.Advance(1s);
            processor->BeginShutdown();
        });
        const MonoTime queued = clock.Monotonic();
        const ProcessorError error = FailureOf([&] { processor->ProcessRequest(ticket, "<QBXML>second</QBXML>"); });
        EXPECT_EQ(error.Description, WebConnectorProcessor::Stopping);
        EXPECT_EQ(clock.Monotonic() - queued, 1s);
    });
    const MonoTime start = clock.Monotonic();
    const ProcessorError sent = FailureOf([&] { processor->ProcessRequest(ticket, "<QBXML>first</QBXML>"); });
    EXPECT_EQ(sent.Number, WebConnectorService::RequestLost);
    EXPECT_EQ(clock.Monotonic() - start, 1s + WebConnectorProcessor::StopGrace);  // not ResponseSeconds
    EXPECT_EQ(quiet.Requests, std::vector<std::string>{"<QBXML>first</QBXML>"});
}

}  // namespace
}  // namespace tarn
