#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "webconnector/BackEndTestSupport.h"
#include "platform/Timer.h"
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
    // The run ends as the Web Connector's own runs do, with "Ok" (its guide:
    // receiveResponseXML 100 means done, and closeConnection follows), not
    // through getLastError, whose text it shows as an error: the held call
    // gets a host query in the qbXML version the Web Connector offered.
    const size_t n = wc.Log.size();
    EXPECT_EQ(wc.Log[n - 3], "sendRequestXML -> <?xml version=\"1.0\"?><?qbxml version=\"13.0\"?><QBXML><QBXMLMsgsRq "
                             "onError=\"stopOnError\"><HostQueryRq/></QBXMLMsgsRq></QBXML>");
    EXPECT_EQ(wc.Log[n - 2], "receiveResponseXML -> 100");
    EXPECT_EQ(wc.Log[n - 1], "closeConnection -> OK");
    EXPECT_EQ(std::count_if(wc.Log.begin(), wc.Log.end(), [](const std::string& line) { return line.starts_with("getLastError -> The gateway"); }), 0);

    FakeWebConnector scheduled(loop, *service, Answers);
    scheduled.Start();
    loop.RunUntil([&] { return scheduled.Ended; });
    EXPECT_EQ(scheduled.LoginAnswer.at(1), "none");
}

// QuickBooks behind the fake Web Connectors, with error recovery by message
// set as Intuit's QuickBooks SDK describes it ("Error recovery"; the
// messageSetStatusCode values of its error-recovery sample): a set with
// newMessageSetID keeps its answer and runs once, a status check with
// oldMessageSetID gets the kept answer back or messageSetStatusCode 600.
struct MessageSetQuickBooks {
    static std::string Attribute(const std::string& request, const std::string& name) {
        std::smatch found;
        return std::regex_search(request, found, std::regex(name + "=\"([^\"]*)\"")) ? found[1].str() : "";
    }
    std::string Answer(const std::string& request) {
        const std::string newId = Attribute(request, "newMessageSetID");
        const std::string oldId = Attribute(request, "oldMessageSetID");
        for (const std::string& id : {newId, oldId})
            if (!id.empty() && kept.count(id)) return kept[id];
        if (!oldId.empty() && newId.empty())
            return "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs messageSetStatusCode=\"600\">\n</QBXMLMsgsRs>\n</QBXML>\n";
        ran.push_back(request);
        const std::string answer = "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs>\n<CustomerAddRs statusCode=\"0\">\n<Run>" +
                                   std::to_string(ran.size()) + "</Run>\n</CustomerAddRs>\n</QBXMLMsgsRs>\n</QBXML>\n";
        if (!newId.empty()) kept[newId] = answer;
        return answer;
    }
    std::map<std::string, std::string> kept;
    std::vector<std::string> ran;
};

// A CustomerAdd in message set `id`.
std::string QbxmlMessageSetRequest(const std::string& id) {
    return "<?xml version=\"1.0\"?><?qbxml version=\"7.0\"?><QBXML><QBXMLMsgsRq onError=\"stopOnError\" newMessageSetID=\"" + id +
           "\"><CustomerAddRq><CustomerAdd><Name>Kept</Name></CustomerAdd></CustomerAddRq></QBXMLMsgsRq></QBXML>";
}

const std::string kAdd = "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"7.0\"?>\r\n<QBXML><QBXMLMsgsRq onError=\"stopOnError\">"
                         "<CustomerAddRq><CustomerAdd><Name>Acme</Name></CustomerAdd></CustomerAddRq></QBXMLMsgsRq></QBXML>";

TEST_F(WebConnectorProcessorTest, ARequestWhoseWebConnectorVanishedIsRecoveredOnTheNextRunAndRunsOnce) {
    const struct {
        const char* what;
        bool ranBeforeVanishing;
        const char* answerRun;
    } cases[] = {
        {"QuickBooks ran it: its kept answer", true, "<Run>1</Run>"},
        {"QuickBooks never got it: sent once more", false, "<Run>1</Run>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WebConnectorService service(loop, settings);
        WebConnectorProcessor processor(loop, service, settings);
        MessageSetQuickBooks quickbooks;
        FakeWebConnector gone(loop, service, [&](const std::string& request) -> std::optional<FakeWebConnector::Answer> {
            if (c.ranBeforeVanishing) quickbooks.Answer(request);
            return std::nullopt;
        });
        FakeWebConnector next(loop, service, [&](const std::string& request) {
            return std::optional<FakeWebConnector::Answer>({quickbooks.Answer(request), "", ""});
        });
        gone.Start();
        processor.OpenConnection("tarn", "Tarn");
        const std::string ticket = processor.BeginSession("", 2);
        // The next scheduled run logs in a minute later, while the client waits.
        loop.Post([&] { clock.Advance(60s); next.Start(); });
        const std::string answer = processor.ProcessRequest(ticket, kAdd);
        EXPECT_NE(answer.find(c.answerRun), std::string::npos) << answer;
        EXPECT_EQ(quickbooks.ran.size(), 1u);
        ASSERT_EQ(gone.Requests.size(), 1u);
        // The gateway marked the add with a message-set ID of at most 23 characters.
        const std::string id = MessageSetQuickBooks::Attribute(gone.Requests[0], "newMessageSetID");
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-z]{1,23}"))) << gone.Requests[0];
        // The next run was asked first, by that ID, and nothing else ran.
        ASSERT_FALSE(next.Requests.empty());
        EXPECT_EQ(MessageSetQuickBooks::Attribute(next.Requests[0], "oldMessageSetID"), id) << next.Requests[0];
        EXPECT_EQ(next.Requests.size(), c.ranBeforeVanishing ? 1u : 2u);
        if (!c.ranBeforeVanishing) {
            EXPECT_EQ(next.Requests.at(1), gone.Requests[0]);
        }
        processor.EndSession(ticket);
        processor.CloseConnection();
        loop.RunUntil([&] { return next.Ended; }, clock.Monotonic() + 30s);
    }
}

TEST_F(WebConnectorProcessorTest, ASecondLogInWhileARequestIsHeldLosesNothingAndTheFirstAnswerToComeIsTaken) {
    for (const bool lateAnswerFirst : {true, false}) {
        SCOPED_TRACE(lateAnswerFirst ? "the first Web Connector answers late, before the check" : "the check answers first");
        WebConnectorService service(loop, settings);
        WebConnectorProcessor processor(loop, service, settings);
        MessageSetQuickBooks quickbooks;
        std::string heldAnswer;
        FakeWebConnector first(loop, service, [&](const std::string& request) -> std::optional<FakeWebConnector::Answer> {
            heldAnswer = quickbooks.Answer(request);  // QuickBooks ran it; the answer is slow to come back
            return std::nullopt;
        });
        FakeWebConnector second(loop, service, [&](const std::string& request) -> std::optional<FakeWebConnector::Answer> {
            if (lateAnswerFirst)
                first.Call("receiveResponseXML", {{"ticket", first.LoginAnswer.at(0)}, {"response", heldAnswer}},
                           [](const std::vector<std::string>&) {});
            return FakeWebConnector::Answer{quickbooks.Answer(request), "", ""};
        });
        first.Start();
        processor.OpenConnection("tarn", "Tarn");
        const std::string ticket = processor.BeginSession("", 2);
        loop.Post([&] { clock.Advance(2s); second.Start(); });
        const std::string answer = processor.ProcessRequest(ticket, kAdd);
        EXPECT_NE(answer.find("<Run>1</Run>"), std::string::npos) << answer;
        EXPECT_EQ(quickbooks.ran.size(), 1u);
        if (lateAnswerFirst) {
            EXPECT_EQ(first.Log.back(), "receiveResponseXML -> 100");
        }
        processor.EndSession(ticket);
        processor.CloseConnection();
        loop.RunUntil([&] { return second.Ended; }, clock.Monotonic() + 30s);
    }
}

TEST_F(WebConnectorProcessorTest, WhenNoRunComesInTimeTheFailureSaysWhetherQuickBooksDidTheRequest) {
    // The check of a second run finds the set not run, and that run vanishes
    // before the request can go again: not done. No second run at all: unknown.
    for (const bool secondRun : {true, false}) {
        WebConnectorService service(loop, settings);
        WebConnectorProcessor processor(loop, service, settings);
        MessageSetQuickBooks quickbooks;
        FakeWebConnector gone(loop, service, [](const std::string&) { return std::optional<FakeWebConnector::Answer>(); });
        FakeWebConnector checking(loop, service, [&](const std::string& request) {
            return std::optional<FakeWebConnector::Answer>({quickbooks.Answer(request), "", ""});
        });
        checking.LeaveAfterAnswers = 1;
        gone.Start();
        processor.OpenConnection("tarn", "Tarn");
        const std::string ticket = processor.BeginSession("", 2);
        if (secondRun) loop.Post([&] { clock.Advance(10s); checking.Start(); });
        const MonoTime start = clock.Monotonic();
        const ProcessorError lost = FailureOf([&] { processor.ProcessRequest(ticket, kAdd); });
        EXPECT_EQ(lost.Number, WebConnectorService::RequestLost);
        EXPECT_LE(clock.Monotonic() - start, std::chrono::seconds(settings.ResponseSeconds) + 1s);
        EXPECT_NE(lost.Description.find(secondRun ? "(not done)" : "is unknown"), std::string::npos) << lost.Description;
        EXPECT_TRUE(quickbooks.ran.empty());
    }
}

TEST_F(WebConnectorProcessorTest, StoppingTheGatewayWhileARequestIsInDoubtFailsItAtOnceAsUnknown) {
    FakeWebConnector gone(loop, *service, [](const std::string&) { return std::optional<FakeWebConnector::Answer>(); });
    FakeWebConnector next(loop, *service, Answers);
    gone.Start();
    const std::string ticket = Begin();
    // A second log-in leaves the request in doubt; then the gateway is told to stop.
    loop.Post([&] { next.Start(); });
    Timer stop(loop, 2000, false, [&] { loop.Quit(); });
    stop.SetEnabled(true);
    const MonoTime start = clock.Monotonic();
    const ProcessorError error = FailureOf([&] { processor->ProcessRequest(ticket, kAdd); });
    EXPECT_LT(clock.Monotonic() - start, 10s);
    EXPECT_EQ(error.Number, WebConnectorService::RequestLost);
    EXPECT_NE(error.Description.find("unknown"), std::string::npos) << error.Description;
}

TEST_F(WebConnectorProcessorTest, CheckMessageSetTellsWhatQuickBooksDidWithASetAndRunsNothing) {
    MessageSetQuickBooks quickbooks;
    quickbooks.Answer(QbxmlMessageSetRequest("done-1"));
    FakeWebConnector wc(loop, *service, [&](const std::string& request) {
        return std::optional<FakeWebConnector::Answer>({quickbooks.Answer(request), "", ""});
    });
    wc.Start();
    const std::string ticket = Begin();
    const MessageSetOutcome done = processor->CheckMessageSet(ticket, "done-1", "7.0");
    EXPECT_EQ(done.State, MessageSetOutcome::Known::Done);
    EXPECT_NE(done.Answer.find("<Run>1</Run>\r\n"), std::string::npos) << done.Answer;  // as the back end answers
    EXPECT_EQ(processor->CheckMessageSet(ticket, "never-run", "7.0").State, MessageSetOutcome::Known::NotDone);
    EXPECT_EQ(quickbooks.ran.size(), 1u);
    ASSERT_EQ(wc.Requests.size(), 2u);
    EXPECT_NE(wc.Requests[1].find("<?qbxml version=\"7.0\"?>"), std::string::npos) << wc.Requests[1];
    EXPECT_NE(wc.Requests[1].find("oldMessageSetID=\"never-run\""), std::string::npos) << wc.Requests[1];
}

TEST_F(WebConnectorProcessorTest, OutcomeOfARequestAsksQuickBooksByItsOwnMessageSetOnly) {
    MessageSetQuickBooks quickbooks;
    quickbooks.Answer(QbxmlMessageSetRequest("done-2"));
    FakeWebConnector wc(loop, *service, [&](const std::string& request) {
        return std::optional<FakeWebConnector::Answer>({quickbooks.Answer(request), "", ""});
    });
    wc.Start();
    const std::string ticket = Begin();
    EXPECT_EQ(processor->OutcomeOf(ticket, QbxmlMessageSetRequest("done-2")).State, MessageSetOutcome::Known::Done);
    EXPECT_EQ(processor->OutcomeOf(ticket, QbxmlMessageSetRequest("not-run")).State, MessageSetOutcome::Known::NotDone);
    EXPECT_EQ(wc.Requests.size(), 2u) << "one status check each";
    EXPECT_EQ(processor->OutcomeOf(ticket, kAdd).State, MessageSetOutcome::Known::Unknown);
    EXPECT_EQ(wc.Requests.size(), 2u) << "nothing to ask about a request without a set";
    EXPECT_EQ(quickbooks.ran.size(), 1u);
}

TEST_F(WebConnectorProcessorTest, OnlyRequestsThatChangeDataGetAMessageSetAndAClientsOwnMarksStayAsTheyAre) {
    FakeWebConnector wc(loop, *service, Answers);
    wc.Start();
    const std::string ticket = Begin();
    const auto set = [](const std::string& attributes, const std::string& messages) {
        return "<?xml version=\"1.0\"?><?qbxml version=\"7.0\"?><QBXML><QBXMLMsgsRq onError=\"stopOnError\"" + attributes + ">" +
               messages + "</QBXMLMsgsRq></QBXML>";
    };
    const struct {
        std::string request;
        int marks;  // newMessageSetID attributes in what went out
        std::string kept;  // a text that must go out unchanged ("": any)
    } cases[] = {
        {set("", "<CustomerQueryRq/>"), 0, set("", "<CustomerQueryRq/>")},
        {set("", "<CustomerQueryRq/><InvoiceModRq><InvoiceMod/></InvoiceModRq>"), 1, ""},
        {set("", "<TxnDelRq><TxnDelType>Invoice</TxnDelType></TxnDelRq>"), 1, ""},
        {set("", "<TxnVoidRq/>"), 1, ""},
        {set(" newMessageSetID=\"mine-1\"", "<CustomerAddRq/>"), 1, set(" newMessageSetID=\"mine-1\"", "<CustomerAddRq/>")},
        {set(" oldMessageSetID=\"mine-0\"", "<CustomerAddRq/>"), 0, set(" oldMessageSetID=\"mine-0\"", "<CustomerAddRq/>")},
    };
    for (const auto& c : cases) {
        processor->ProcessRequest(ticket, c.request);
        const std::string sent = wc.Requests.back();
        int marks = 0;
        for (size_t at = sent.find("newMessageSetID="); at != std::string::npos; at = sent.find("newMessageSetID=", at + 1)) ++marks;
        EXPECT_EQ(marks, c.marks) << sent;
        if (!c.kept.empty()) {
            EXPECT_EQ(sent, c.kept);
        }
    }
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
