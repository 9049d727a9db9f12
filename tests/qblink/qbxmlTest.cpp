#include "qblink/qbxml.h"
#include "qbsim/StandInBackend.h"

#include <gtest/gtest.h>

#include "platform/EventLoop.h"

#include "support/ScratchFolder.h"
#include "support/ScriptedProcessor.h"

namespace tarn {
namespace {

using Call = ScriptedProcessor::Call;
using Lines = std::vector<std::string>;

// Records the session object's events in the order they came; the two
// loading events appear as "<Loading>" and "<Loaded>".
class RecordingEvents : public qbxmlEvents {
public:
    void UpdateStatus(const std::string& text) override { Seen.push_back(text); }
    void Loading() override { Seen.push_back("<Loading>"); }
    void Loaded() override { Seen.push_back("<Loaded>"); }
    Lines Seen;
};

// A scripted processor with a session object of its own that reports to
// `events`: for tables whose every row starts afresh.
struct FreshSession {
    FreshSession() { session.SetEvents(&events); }
    int32_t Open(int32_t& errorNo) {
        return session.OpenConnectionAndBeginSession(qbxml::AppID, qbxml::AppName, "", 0, errorNo);
    }

    std::shared_ptr<ScriptedProcessor> qb = std::make_shared<ScriptedProcessor>();
    RequestProcessorFactory factory = ScriptedProcessor::FactoryFor(qb);
    RecordingEvents events;
    qbxml session{factory};
};

class QbxmlTest : public ::testing::Test, protected FreshSession {
protected:
    int32_t OpenAcme(int32_t mode = 0) {
        errorNo = -7;
        return session.OpenConnectionAndBeginSession(qbxml::AppID, qbxml::AppName, "/data/Acme.qbw", mode, errorNo);
    }
    // Opens successfully and forgets what that reported and called.
    void OpenQuietly() {
        ASSERT_EQ(OpenAcme(), 0);
        events.Seen.clear();
        qb->ClearCalls();
    }
    std::string FailureLine(int32_t offset, const char* operation) const {
        return std::to_string(offset) + " (" + operation + ":QBXMLRP) what went wrong";
    }

    int32_t errorNo = -7;
};

TEST_F(QbxmlTest, SuccessfulOpenReportsEveryStepInOrder) {
    EXPECT_EQ(OpenAcme(), 0);
    EXPECT_EQ(errorNo, 0);
    EXPECT_TRUE(session.IsConnected());
    EXPECT_EQ(events.Seen, (Lines{"Openning Connection", "Connection Open", "Loading Company file", "<Loading>",
                                  "<Loaded>", "Session begun with /srv/quickbooks/Company.qbw"}));
    ASSERT_EQ(qb->CallSequence(),
              (std::vector<Call>{Call::OpenConnection, Call::BeginSession, Call::GetCurrentCompanyFileName}));
    EXPECT_EQ(qb->Calls()[0].arguments, (Lines{"tarn", "Tarn"}));
    EXPECT_EQ(qb->Calls()[1].arguments, (Lines{"/data/Acme.qbw", "2"}));
    EXPECT_EQ(qb->Calls()[2].arguments, (Lines{"{ticket-1}"}));
}

TEST_F(QbxmlTest, FileModeBecomesTheProcessorsMode) {
    const struct {
        int32_t fileMode;
        const char* processorMode;
    } cases[] = {{1, "0"}, {2, "1"}, {0, "2"}, {3, "2"}, {-1, "2"}};
    ASSERT_EQ(session.OpenConnection("tarn", "Tarn", errorNo), 0);
    for (const auto& c : cases) {
        qb->ClearCalls();
        session.BeginSession("", c.fileMode, errorNo);
        ASSERT_EQ(qb->Count(Call::BeginSession), 1);
        EXPECT_EQ(qb->Calls()[0].arguments, (Lines{"", c.processorMode})) << "file mode " << c.fileMode;
    }
}

TEST_F(QbxmlTest, FailedBeginSessionGivesItsResultAndLeavesTheConnectionOpen) {
    const struct {
        uint32_t number;
        int32_t result;
        int32_t errorNo;
    } cases[] = {
        {0x8004040A, 1034, 1034}, {0x80040406, 1034, 1030}, {0x80040418, 1050, 1048},
        {0x8004041A, 4, 1050},    {0x80040408, 4, 1032},    {0x80004005, 4, -245755},
    };
    for (const auto& c : cases) {
        FreshSession fresh;
        fresh.qb->FailOnce(Call::BeginSession, c.number, "QBXMLRP", "what went wrong");
        int32_t no = -7;
        EXPECT_EQ(fresh.Open(no), c.result) << std::hex << c.number;
        EXPECT_EQ(no, c.errorNo);
        EXPECT_TRUE(fresh.session.IsConnected());
        EXPECT_EQ(fresh.events.Seen, (Lines{"Openning Connection", "Connection Open", "Loading Company file", "<Loading>",
                                    FailureLine(c.errorNo, "BeginSession")}));
    }
}

TEST_F(QbxmlTest, SecondOpenIsRefusedAndTheConnectionStays) {
    OpenQuietly();
    qb->FailOnce(Call::OpenConnection, 0x80040412, "QBXMLRP", "what went wrong");
    EXPECT_EQ(OpenAcme(), 4);
    EXPECT_EQ(errorNo, 1042);
    EXPECT_TRUE(session.IsConnected());
    EXPECT_EQ(events.Seen, (Lines{"Openning Connection", FailureLine(1042, "OpenConnection")}));
    EXPECT_EQ(qb->Count(Call::BeginSession), 0);
}

TEST_F(QbxmlTest, FailedFirstOpenLeavesTheObjectClosed) {
    qb->FailOnce(Call::OpenConnection, 0x80040401, "QBXMLRP", "what went wrong");
    EXPECT_EQ(OpenAcme(), 4);
    EXPECT_EQ(errorNo, 1025);
    EXPECT_FALSE(session.IsConnected());
    session.EndSessionAndCloseConnection();
    EXPECT_EQ(qb->Count(Call::CloseConnection), 0);
}

TEST(QbxmlMissingBackEnd, OpenTakesTheMissingSdkPath) {
    RequestProcessorFactory throwing;
    throwing.Register("simulator", []() -> std::shared_ptr<RequestProcessor> { throw std::runtime_error("no"); });
    RequestProcessorFactory givingNothing;
    givingNothing.Register("simulator", [] { return std::shared_ptr<RequestProcessor>(); });
    RequestProcessorFactory unknownName;
    for (RequestProcessorFactory* factory : {&unknownName, &throwing, &givingNothing}) {
        RecordingEvents events;
        qbxml session(*factory);
        session.SetEvents(&events);

        int32_t errorNo = 77;
        EXPECT_EQ(session.OpenConnectionAndBeginSession("tarn", "Tarn", "", 0, errorNo), 3);
        EXPECT_EQ(errorNo, 77);
        EXPECT_EQ(session.OpenConnection("tarn", "Tarn", errorNo), 3);
        EXPECT_EQ(errorNo, 0);
        EXPECT_EQ(events.Seen, (Lines{"Quickbooks SDK Missing.  Invalid Install", "Openning Connection",
                                      "Quickbooks SDK missing.  Invalid Install."}));
        EXPECT_FALSE(session.IsConnected());
    }
}

TEST(QbxmlMissingBackEnd, CallsWithoutABackEndFailLikeAnUnopenedConnection) {
    const RequestProcessorFactory none;
    qbxml session(none);
    std::string out = "untouched";
    EXPECT_EQ(session.ProcessRequest("<QBXML/>", out), 1039);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(session.CompanyFileName(),
              "Connection to Quickbooks Failed.  SessionId:  The OpenConnection method has not been called.");
    int32_t errorNo = 0;
    EXPECT_EQ(session.BeginSession("", 0, errorNo), 4);
    EXPECT_EQ(errorNo, 1039);
}

TEST(QbxmlBackEndChoice, BackEndIsChosenByNameOnTheFirstOpenAndKept) {
    auto first = std::make_shared<ScriptedProcessor>();
    auto second = std::make_shared<ScriptedProcessor>();
    RequestProcessorFactory factory;
    factory.Register("Simulator", [first] { return first; });
    factory.Register("other", [second] { return second; });
    qbxml session(factory);
    EXPECT_EQ(session.Backend(), "simulator");
    session.SetBackend("OTHER");
    int32_t errorNo = 0;
    ASSERT_EQ(session.OpenConnectionAndBeginSession("tarn", "Tarn", "", 0, errorNo), 0);
    session.EndSessionAndCloseConnection();
    session.SetBackend("simulator");
    ASSERT_EQ(session.OpenConnectionAndBeginSession("tarn", "Tarn", "", 0, errorNo), 0);
    EXPECT_EQ(first->Calls().size(), 0u);
    EXPECT_EQ(second->Count(Call::OpenConnection), 2);
}

TEST(QbxmlBackEndChoice, BuiltInStandInIsMadeWithTheLoopAndSettingsFile) {
    RequestProcessorFactory builtIn;
    StandInBackend::Register(builtIn);
    EXPECT_TRUE(builtIn.Knows("simulator"));
    EXPECT_EQ(builtIn.Create("simulator"), nullptr);

    EventLoop loop;
    test::ScratchFolder scratch;
    qbxml session{builtIn};
    session.SetBackend("Simulator", {&loop, scratch / "no-settings.ini", {}});
    int32_t errorNo = -1;
    EXPECT_EQ(session.OpenConnection(qbxml::AppID, qbxml::AppName, errorNo), 0);
    EXPECT_EQ(errorNo, 0);
    EXPECT_TRUE(session.IsConnected());
}

TEST_F(QbxmlTest, ProcessRequestPassesTicketAndReturnsTheAnswer) {
    OpenQuietly();
    qb->Answer("<QBXML>answer</QBXML>");
    std::string out;
    EXPECT_EQ(session.ProcessRequest("<QBXML>ask</QBXML>", out), 0);
    EXPECT_EQ(out, "<QBXML>answer</QBXML>");
    EXPECT_EQ(events.Seen, (Lines{"Processing Request", "Request Processed"}));
    EXPECT_EQ(qb->Calls().back().arguments, (Lines{"{ticket-1}", "<QBXML>ask</QBXML>"}));
}

TEST_F(QbxmlTest, UnparsableRequestKeepsTheLastErrorUntilTheNextRequestOrOpen) {
    OpenQuietly();
    qb->FailOnce(Call::ProcessRequest, 0x80040400, "QBXMLRP", "what went wrong");
    std::string out = "caller's text";
    EXPECT_EQ(session.ProcessRequest("<bad", out), 1024);
    EXPECT_EQ(out, "caller's text");
    EXPECT_EQ(events.Seen, (Lines{"Processing Request", FailureLine(1024, "ProcessRequest")}));
    EXPECT_EQ(session.LastErrorNumber(), -2147220480);
    EXPECT_EQ(session.LastErrorText(), "(QBXMLRP) what went wrong");

    EXPECT_EQ(session.ProcessRequest("<QBXML/>", out), 0);
    EXPECT_EQ(session.LastErrorNumber(), 0);
    EXPECT_EQ(session.LastErrorText(), "");

    qb->FailOnce(Call::ProcessRequest, 0x80040400, "QBXMLRP", "what went wrong");
    session.ProcessRequest("<bad", out);
    session.EndSessionAndCloseConnection();
    ASSERT_EQ(OpenAcme(), 0);
    EXPECT_EQ(session.LastErrorNumber(), 0);
    EXPECT_EQ(session.LastErrorText(), "");
}

TEST_F(QbxmlTest, ProcessRequestWithoutASessionStillAsksTheProcessor) {
    int32_t errorNo = 0;
    ASSERT_EQ(session.OpenConnection("tarn", "Tarn", errorNo), 0);
    qb->FailOnce(Call::ProcessRequest, 0x8004040C);
    std::string out = "kept";
    EXPECT_EQ(session.ProcessRequest("<QBXML/>", out), 1036);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(qb->Calls().back().arguments[0], "");
}

TEST_F(QbxmlTest, CompanyFileNameFailureEndsUpInTheSessionLine) {
    qb->FailOnce(Call::GetCurrentCompanyFileName, 0x8004040D, "QBXMLRP", "The ticket parameter is invalid.");
    EXPECT_EQ(OpenAcme(), 0);
    EXPECT_EQ(events.Seen.back(),
              "Session begun with Connection to Quickbooks Failed.  SessionId: {ticket-1} The ticket parameter is "
              "invalid.");
}

// Each row: what is scripted to fail, the closing calls made, then the
// processor calls, status lines and IsConnected that follow.
TEST_F(QbxmlTest, ClosingFollowsTheStateTable) {
    enum Action { End, Close, Both };
    const struct {
        const char* name;
        std::optional<Call> failing;
        std::vector<Action> actions;
        std::vector<Call> calls;
        Lines status;
        bool connected;
    } cases[] = {
        {"end then close", {}, {End, Close}, {Call::EndSession, Call::CloseConnection},
         {"Disconnecting from Quickbooks", "Closing Quickbooks."}, false},
        {"both at once", {}, {Both}, {Call::EndSession, Call::CloseConnection},
         {"Disconnecting from Quickbooks", "Closing Quickbooks."}, false},
        {"end twice ends once", {}, {End, End}, {Call::EndSession}, {"Disconnecting from Quickbooks"}, true},
        {"failed end keeps the session", Call::EndSession, {End, End},
         {Call::EndSession, Call::EndSession}, {"Disconnecting from Quickbooks", "Disconnecting from Quickbooks"}, true},
        {"failed close keeps the connection", Call::CloseConnection, {Both, Close},
         {Call::EndSession, Call::CloseConnection, Call::CloseConnection},
         {"Disconnecting from Quickbooks", "Closing Quickbooks.", "Closing Quickbooks."}, true},
        // The old session's ticket is gone with the connection, so ending it fails.
        {"close alone keeps the session flag", Call::EndSession, {Close, Both, Both},
         {Call::CloseConnection, Call::EndSession, Call::EndSession},
         {"Closing Quickbooks.", "Disconnecting from Quickbooks", "Disconnecting from Quickbooks"}, false},
    };
    for (const auto& c : cases) {
        FreshSession fresh;
        int32_t no = 0;
        ASSERT_EQ(fresh.Open(no), 0);
        fresh.qb->ClearCalls();
        fresh.events.Seen.clear();
        if (c.failing) {
            fresh.qb->FailAlways(*c.failing, 0x80040402);
        }
        for (Action action : c.actions) {
            if (action == End) {
                fresh.session.EndSession();
            } else if (action == Close) {
                fresh.session.CloseConnection();
            } else {
                fresh.session.EndSessionAndCloseConnection();
            }
        }
        EXPECT_EQ(fresh.qb->CallSequence(), c.calls) << c.name;
        EXPECT_EQ(fresh.events.Seen, c.status) << c.name;
        EXPECT_EQ(fresh.session.IsConnected(), c.connected) << c.name;
    }
}

TEST_F(QbxmlTest, ClosingAClosedObjectDoesNothing) {
    session.EndSessionAndCloseConnection();
    EXPECT_TRUE(events.Seen.empty());
    EXPECT_TRUE(qb->Calls().empty());
}

TEST_F(QbxmlTest, ReopenAfterCloseBeginsAFreshSession) {
    OpenQuietly();
    session.CloseConnection();
    qb->Ticket = "{ticket-2}";
    EXPECT_EQ(OpenAcme(), 0);
    std::string out;
    session.ProcessRequest("<QBXML/>", out);
    EXPECT_EQ(qb->Calls().back().arguments[0], "{ticket-2}");
}

TEST(QbxmlLifetime, EndOfTheObjectOnlyClosesTheConnection) {
    auto fresh = std::make_unique<FreshSession>();
    int32_t errorNo = 0;
    ASSERT_EQ(fresh->Open(errorNo), 0);
    std::shared_ptr<ScriptedProcessor> qb = fresh->qb;
    qb->ClearCalls();
    fresh.reset();
    EXPECT_EQ(qb->CallSequence(), std::vector<Call>{Call::CloseConnection});
}

TEST_F(QbxmlTest, BackEndFailureOfAnyKindStaysInside) {
    qb->OnCall = [](Call call) {
        if (call == Call::OpenConnection) {
            throw std::runtime_error("lost its way");
        }
    };
    EXPECT_EQ(OpenAcme(), 4);
    EXPECT_EQ(errorNo, -196609);
    EXPECT_EQ(events.Seen.back(), "-196609 (OpenConnection:RequestProcessor) lost its way");
}

TEST_F(QbxmlTest, BusyWhileTheBackEndWorks) {
    std::vector<bool> busy;
    qb->OnCall = [&](Call) { busy.push_back(session.IsBusy()); };
    EXPECT_FALSE(session.IsBusy());
    OpenAcme();
    EXPECT_EQ(busy, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(session.IsBusy());
    qb->OnCall = nullptr;
}

TEST_F(QbxmlTest, ClosingFromInsideABackEndCallWaitsForALaterTry) {
    qb->OnCall = [&](Call call) {
        if (call == Call::BeginSession || call == Call::ProcessRequest) {
            session.EndSessionAndCloseConnection();
        }
    };
    EXPECT_EQ(OpenAcme(), 0);
    std::string out;
    EXPECT_EQ(session.ProcessRequest("<QBXML/>", out), 0);
    EXPECT_EQ(qb->Count(Call::EndSession) + qb->Count(Call::CloseConnection), 0);
    qb->OnCall = nullptr;
    session.EndSessionAndCloseConnection();
    EXPECT_FALSE(session.IsConnected());
    EXPECT_EQ(qb->Count(Call::CloseConnection), 1);
}

TEST(QbxmlOffsetNumber, IsTheDifferenceReadAsSigned) {
    const struct {
        uint32_t number;
        int32_t offset;
    } cases[] = {{0x80040400, 1024}, {0x8004041A, 1050}, {0x8004042F, 1071}, {0x80040000, 0},
                 {0x80000000, -262144}, {0, 2147221504}, {0xFFFFFFFF, 0x7FFBFFFF}};
    for (const auto& c : cases) {
        EXPECT_EQ(qbxml::OffsetNumber(c.number), c.offset) << std::hex << c.number;
    }
}

}  // namespace
}  // namespace tarn
