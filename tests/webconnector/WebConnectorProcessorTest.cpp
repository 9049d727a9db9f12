#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "webconnector/BackEndTestSupport.h"
#include "webconnector/FakeWebConnector.h"
#include "webconnector/PasswordHash.h"
#include "webconnector/WebConnectorProcessor.h"

namespace tarn {
namespace {

using test::FailureOf;
using test::FakeWebConnector;
using test::SecretHash;
using namespace std::chrono_literals;

// QuickBooks behind the fake Web Connector: every request answered with a
// fixed response whose lines end in LF, as the Web Connector's parser leaves them.
std::optional<FakeWebConnector::Answer> Answers(const std::string&) {
    return FakeWebConnector::Answer{"<?xml version=\"1.0\" ?>\n<QBXML>\n<Name>Caf\xC3\xA9 \xE2\x82\xAC</Name>\n</QBXML>\n", "", ""};
}

// The back end over its service on a manual clock; the Web Connector is a
// fake that calls in on the same loop.
class WebConnectorProcessorTest : public test::BackEndTest {
protected:
    std::string Begin() {
        processor->OpenConnection("tarn", "Tarn");
        return processor->BeginSession("C:\\Books\\Acme.QBW", 2);
    }

    int Count(const FakeWebConnector& wc, const std::string& method) const {
        return static_cast<int>(std::count_if(wc.Log.begin(), wc.Log.end(),
                                              [&](const std::string& line) { return line.starts_with(method + " ->"); }));
    }
};

TEST_F(WebConnectorProcessorTest, ASessionWaitsForARunAndARequestGoesThereAndBackAsTheStandInWouldAnswerIt) {
    FakeWebConnector wc(loop, *service, Answers);
    processor->OpenConnection("tarn", "Tarn");
    loop.Post([&] { clock.Advance(30s); wc.Start(); });
    const std::string ticket = processor->BeginSession("C:\\Books\\Acme.QBW", 2);
    EXPECT_FALSE(ticket.empty());
    EXPECT_EQ(wc.LoginAnswer.at(1), "C:\\Books\\Acme.QBW");  // the file the gateway asked for
    EXPECT_EQ(wc.LoginAnswer.at(0).size(), 32u);
    EXPECT_EQ(processor->GetCurrentCompanyFileName(ticket), "C:\\Books\\Acme.QBW");
    EXPECT_NE(std::find(status.begin(), status.end(), "Web Connector connected: QuickBooks Pro 2008 with C:\\Books\\Acme.QBW"),
              status.end());

    const std::string response = processor->ProcessRequest(ticket, "<?xml version=\"1.0\"?>\r\n<QBXML>Caf\xE9 \x80</QBXML>");
    EXPECT_EQ(response, "<?xml version=\"1.0\" ?>\r\n<QBXML>\r\n<Name>Caf\xE9 \x80</Name>\r\n</QBXML>\r\n");
    ASSERT_EQ(wc.Requests.size(), 1u);
    EXPECT_EQ(wc.Requests[0], "<?xml version=\"1.0\"?>\r\n<QBXML>Caf\xC3\xA9 \xE2\x82\xAC</QBXML>");
}

TEST_F(WebConnectorProcessorTest, WithoutARunTheSessionStartFailsAsQuickBooksNotRunningAfterWaitSeconds) {
    const MonoTime start = clock.Monotonic();
    const ProcessorError error = FailureOf([&] { Begin(); });
    EXPECT_EQ(error.Number, WebConnectorService::NotReachable);
    EXPECT_EQ(clock.Monotonic() - start, std::chrono::seconds(settings.WaitSeconds));
    EXPECT_NE(error.Description.find("no Web Connector run called in within 120 seconds"), std::string::npos);
}

TEST_F(WebConnectorProcessorTest, AConnectionErrorFailsTheWaitingSessionStartAtOnce) {
    FakeWebConnector wc(loop, *service, Answers);
    wc.CannotReachQuickBooks = true;
    wc.Start();
    const MonoTime start = clock.Monotonic();
    const ProcessorError error = FailureOf([&] { Begin(); });
    EXPECT_EQ(error.Number, WebConnectorService::NotReachable);
    EXPECT_NE(error.Description.find("0x80040408 Could not start QuickBooks."), std::string::npos);
    EXPECT_LT(clock.Monotonic() - start, 1s);
    loop.RunUntil([&] { return wc.Ended; });
    EXPECT_EQ(wc.Log.back(), "closeConnection -> OK");
    EXPECT_EQ(Count(wc, "sendRequestXML"), 0);
}

TEST_F(WebConnectorProcessorTest, AWrongPasswordIsAnsweredNvuLaterAtEachAttemptAndBeginsNoRun) {
    FakeWebConnector wc(loop, *service, Answers);
    wc.Password = "guess";
    processor->OpenConnection("tarn", "Tarn");
    std::vector<std::chrono::steady_clock::duration> waits;
    for (int attempt = 0; attempt < 3; ++attempt) {
        wc.Ended = false;
        const MonoTime start = clock.Monotonic();
        wc.Start();
        loop.RunUntil([&] { return wc.Ended; });
        waits.push_back(clock.Monotonic() - start);
        EXPECT_EQ(wc.LoginAnswer.at(1), "nvu");
    }
    EXPECT_EQ(waits, (std::vector<std::chrono::steady_clock::duration>{1s, 2s, 4s}));
    EXPECT_FALSE(service->RunLive());
    EXPECT_EQ(Count(wc, "sendRequestXML"), 0);
}

TEST_F(WebConnectorProcessorTest, WhileAFailuresPenaltyRunsEvenTheRightPasswordIsRefused) {
    FakeWebConnector guessing(loop, *service, Answers);
    guessing.Password = "guess";
    FakeWebConnector right(loop, *service, Answers);
    guessing.Start();
    loop.RunFor(10ms);
    right.Start();
    loop.RunUntil([&] { return right.Ended; });
    EXPECT_EQ(right.LoginAnswer.at(1), "nvu");
    right.Ended = false;
    right.Start();  // the penalty has passed: accepted (with nothing to do, as no session waits)
    loop.RunUntil([&] { return right.Ended; });
    EXPECT_EQ(right.LoginAnswer.at(1), "none");
}

TEST_F(WebConnectorProcessorTest, QuickBooksRefusingARequestIsTheCallsErrorAndTheRunGoesOn) {
    int calls = 0;
    FakeWebConnector wc(loop, *service, [&](const std::string& request) -> std::optional<FakeWebConnector::Answer> {
        if (++calls == 1) return FakeWebConnector::Answer{"", "0x80040400", "QuickBooks found an error when parsing the provided XML text stream."};
        return Answers(request);
    });
    wc.Start();
    const std::string ticket = Begin();
    const ProcessorError refused = FailureOf([&] { processor->ProcessRequest(ticket, "<QBXML>bad"); });
    EXPECT_EQ(refused.Number, 0x80040400u);
    EXPECT_EQ(refused.Description, "QuickBooks found an error when parsing the provided XML text stream.");
    EXPECT_NE(processor->ProcessRequest(ticket, "<QBXML/>").find("<Name>"), std::string::npos);
    EXPECT_EQ(Count(wc, "authenticate"), 1);
}

TEST_F(WebConnectorProcessorTest, AWebConnectorThatVanishesWithARequestFailsItAfterResponseSecondsAndItIsNeverSentAgain) {
    FakeWebConnector gone(loop, *service, [](const std::string&) { return std::optional<FakeWebConnector::Answer>(); });
    gone.Start();
    const std::string ticket = Begin();
    const MonoTime start = clock.Monotonic();
    const ProcessorError lost = FailureOf([&] { processor->ProcessRequest(ticket, "<QBXML>add</QBXML>"); });
    EXPECT_EQ(lost.Number, WebConnectorService::RequestLost);
    EXPECT_EQ(clock.Monotonic() - start, std::chrono::seconds(settings.ResponseSeconds));
    EXPECT_NE(lost.Description.find("not sent again"), std::string::npos);
    // Its late answer is dropped, and the operator told.
    gone.Call("receiveResponseXML", {{"ticket", gone.LoginAnswer.at(0)}, {"response", "<QBXML/>"}},
              [](const std::vector<std::string>&) {});
    EXPECT_EQ(gone.Log.back(), "receiveResponseXML -> -1");
    EXPECT_NE(std::find(status.begin(), status.end(),
                        "Web Connector answered a request after the gateway had given it up: QuickBooks did it, but "
                        "its client was told it failed"),
              status.end());

    // The next run takes the next request only.
    FakeWebConnector next(loop, *service, Answers);
    next.Start();
    processor->ProcessRequest(ticket, "<QBXML>query</QBXML>");
    EXPECT_EQ(gone.Requests, std::vector<std::string>{"<QBXML>add</QBXML>"});
    EXPECT_EQ(next.Requests, std::vector<std::string>{"<QBXML>query</QBXML>"});
}

TEST_F(WebConnectorProcessorTest, ARunKeptAliveWithNoOpServesALaterRequestWithinThePauseAndWithoutANewLogIn) {
    FakeWebConnector wc(loop, *service, Answers);
    wc.Start();
    const std::string ticket = Begin();
    processor->ProcessRequest(ticket, "<QBXML>1</QBXML>");
    loop.RunFor(10min);
    EXPECT_TRUE(service->RunLive());
    EXPECT_GE(std::count(wc.Log.begin(), wc.Log.end(), "getLastError -> NoOp"), 10);
    // Whenever the request comes, it waits at most for the pause and the next call.
    for (auto offset : {0s, 3s, 21s, 24s}) {
        loop.RunFor(offset);
        const MonoTime start = clock.Monotonic();
        processor->ProcessRequest(ticket, "<QBXML>2</QBXML>");
        EXPECT_LE(clock.Monotonic() - start, 5s) << offset.count();
    }
    EXPECT_EQ(Count(wc, "authenticate"), 1);
}

TEST_F(WebConnectorProcessorTest, EndingTheSessionEndsTheRunAndNoNewRunIsAcceptedUntilTheNextOpen) {
    FakeWebConnector wc(loop, *service, Answers);
    wc.Start();
    const std::string ticket = Begin();
    loop.RunFor(3s);  // the Web Connector's call is held
    processor->EndSession(ticket);
    processor->CloseConnection();
    loop.RunUntil([&] { return wc.Ended; }, clock.Monotonic() + 1s);
    ASSERT_TRUE(wc.Ended);
    const size_t n = wc.Log.size();
    EXPECT_EQ(wc.Log[n - 3], "sendRequestXML -> ");
    EXPECT_EQ(wc.Log[n - 2], "getLastError -> The gateway has no more requests for QuickBooks in this run.");
    EXPECT_EQ(wc.Log[n - 1], "closeConnection -> OK");

    FakeWebConnector scheduled(loop, *service, Answers);
    scheduled.Start();
    loop.RunUntil([&] { return scheduled.Ended; });
    EXPECT_EQ(scheduled.LoginAnswer.at(1), "none");
}

TEST_F(WebConnectorProcessorTest, CallsOfTheProtocolOutsideARun) {
    FakeWebConnector wc(loop, *service, Answers);
    const struct {
        const char* method;
        std::vector<std::pair<std::string, std::string>> params;
        std::string answer;
    } cases[] = {
        {"serverVersion", {}, "serverVersion -> Tarn Server "},
        {"clientVersion", {{"strVersion", "2.3.0.215"}}, "clientVersion -> "},
        {"clientVersion", {{"strVersion", "1.5.0.0"}}, "clientVersion -> E:Tarn Server needs QuickBooks Web Connector 2.0"},
        {"sendRequestXML", {{"ticket", "forged"}}, "sendRequestXML -> "},
        {"receiveResponseXML", {{"ticket", "forged"}, {"response", "<QBXML/>"}}, "receiveResponseXML -> -1"},
        {"getLastError", {{"ticket", "forged"}}, "getLastError -> The gateway does not know this session ticket"},
        {"connectionError", {{"ticket", "forged"}}, "connectionError -> done"},
        {"closeConnection", {{"ticket", "forged"}}, "closeConnection -> OK"},
    };
    for (const auto& c : cases) {
        wc.Call(c.method, c.params, [](const std::vector<std::string>&) {});
        ASSERT_FALSE(wc.Log.empty());
        EXPECT_TRUE(wc.Log.back().starts_with(c.answer)) << wc.Log.back();
        wc.Log.clear();
    }
    std::string fault;
    service->Handle(SoapCall{"getInteractiveURL", {}}, [&](std::string body) { fault = body; });
    EXPECT_NE(fault.find("Unknown method getInteractiveURL"), std::string::npos);
}

}  // namespace
}  // namespace tarn
