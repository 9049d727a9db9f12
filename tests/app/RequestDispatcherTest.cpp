#include "app/RequestDispatcher.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/DateTimeText.h"
#include "app/HistoryFiles.h"
#include "app/PipelineFixture.h"
#include "qblink/Request.h"
#include "util/FreedMemory.h"
#include "util/RaisedError.h"

namespace tarn {
namespace {

using Call = ScriptedProcessor::Call;
const std::string FM(1, static_cast<char>(254));
const std::string kHostAnswer =
    "<?xml version=\"1.0\" ?>\r\n<QBXML>\r\n<QBXMLMsgsRs>\r\n<HostQueryRs requestID=\"99\" statusCode=\"0\">\r\n"
    "<HostRet>\r\n<ProductName>QuickBooks Pro 2006</ProductName>\r\n</HostRet>\r\n</HostQueryRs>\r\n"
    "</QBXMLMsgsRs>\r\n</QBXML>\r\n";

class DispatcherTest : public test::PipelineFixture {
protected:
    int HistoryFileCount() const {
        if (!std::filesystem::exists(fields.HistPath)) return 0;
        return static_cast<int>(std::distance(std::filesystem::directory_iterator(fields.HistPath), {}));
    }
    void HistoryOn() {
        fields.History = true;
        std::filesystem::create_directories(fields.HistPath);
    }
};

struct Normalisation {
    const char* name;
    std::string request;
    std::string sent;
};

class DispatcherNormalisation : public DispatcherTest, public ::testing::WithParamInterface<Normalisation> {};

TEST_P(DispatcherNormalisation, SendsTheNormalisedRequest) {
    const Dispatched done = Dispatch(GetParam().request);
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(LastSent(), GetParam().sent);
    EXPECT_EQ(done.handled, GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DispatcherNormalisation,
    ::testing::Values(
        Normalisation{"NameLineAndFieldMarks", "CUSTADD" + FM + "<QBXML>" + FM + "</QBXML>",
                      "<?xml version='1.0' ?>\r\n<QBXML>\r\n</QBXML>"},
        Normalisation{"QbxmlInstructionKeepsFirstLine", "<?qbxml version=\"3.0\"?>\r\n<QBXML/>",
                      "<?xml version='1.0' ?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML/>"},
        Normalisation{"DeclarationKept", "<?xml version=\"1.0\"?>\r\n<QBXML/>", "<?xml version=\"1.0\"?>\r\n<QBXML/>"},
        Normalisation{"SingleLineIsOnlyAName", "JUSTANAME", "<?xml version='1.0' ?>\r\n"},
        // A request file written with LF line ends, as read from the folder.
        Normalisation{"NameLineEndedByLf", "CUSTQUERY\n<?xml version=\"1.0\"?>\n<QBXML/>\n\r\n",
                      "<?xml version=\"1.0\"?>\n<QBXML/>\n\r\n"},
        Normalisation{"NameLineEndedByLfGetsTheDeclaration", "CUSTADD\n<QBXML>\n</QBXML>",
                      "<?xml version='1.0' ?>\r\n<QBXML>\n</QBXML>"},
        Normalisation{"CommandInsideQbxmlGoesToQuickbooks", "<?xml version=\"1.0\"?><QBXML><Memo>\r\nCLOSEQB:</Memo></QBXML>",
                      "<?xml version=\"1.0\"?><QBXML><Memo>\r\nCLOSEQB:</Memo></QBXML>"},
        Normalisation{"CommandInsideALineIsNoCommand", "NAME\r\nsee QBFILENAME:x", "<?xml version='1.0' ?>\r\nsee QBFILENAME:x"},
        Normalisation{"CommandInMemoOfLowerCaseElement", "<?xml version=\"1.0\"?>\r\n<qbxml>\r\nOPENQB:\r\n</qbxml>",
                      "<?xml version=\"1.0\"?>\r\n<qbxml>\r\nOPENQB:\r\n</qbxml>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatcherTest, AnswerIsQuickbooksResponseTrimmedOfBlanks) {
    qb->Answer("  <QBXML></QBXML>  ");
    const Dispatched done = Dispatch("<?xml version=\"1.0\"?><QBXML/>");
    EXPECT_EQ(done.response, "<QBXML></QBXML>");
    ASSERT_EQ(qb->Calls().front().call, Call::OpenConnection);
    EXPECT_EQ(qb->Calls().front().arguments, (std::vector<std::string>{"tarn", "Tarn"}));
    EXPECT_EQ(qb->Calls()[1].call, Call::BeginSession);
    EXPECT_EQ(qb->Calls()[1].arguments, (std::vector<std::string>{"", "2"}));
    EXPECT_EQ(qb->Count(Call::ProcessRequest), 1);
}

TEST_F(DispatcherTest, ARequestInHandAtAnAbruptStopRunsOnlyWhenTheBackEndTellsItWasNotDone) {
    using Fate = MessageSetOutcome::Known;
    struct Case {
        const char* what;
        Fate fate;
        float result;
        std::string response;
        int runs;
    };
    const std::string kept = "<QBXML><QBXMLMsgsRs newMessageSetID=\"s1\"/></QBXML>";
    const Case cases[] = {
        {"done: its kept answer", Fate::Done, 0, kept, 0},
        {"done without its answer", Fate::Done, static_cast<float>(RequestDispatcher::StoppedWhileProcessingNumber),
         RequestDispatcher::DoneWhileStoppedReply, 0},
        {"not done: run once", Fate::NotDone, 0, "<QBXML></QBXML>", 1},
        {"unknown: the error of its own", Fate::Unknown,
         static_cast<float>(RequestDispatcher::StoppedWhileProcessingNumber),
         RequestDispatcher::StoppedWhileProcessingReply, 0},
    };
    qb->DefaultResponse = "<QBXML></QBXML>";
    for (const Case& c : cases) {
        qb->ClearCalls();
        qb->Outcome.State = c.fate;
        qb->Outcome.Answer = c.response == kept ? kept : "";
        Request request{.Text = "ADD\r\n<QBXML/>", .Label = "add.trn", .Socket = 0, .Reply = nullptr};
        request.InHandAtStop = true;
        std::string response;
        EXPECT_EQ(dispatcher.ProcessRequest(request, response), c.result) << c.what;
        EXPECT_EQ(response, c.response) << c.what;
        EXPECT_EQ(qb->Count(Call::ProcessRequest), c.runs) << c.what;
        ASSERT_EQ(qb->Count(Call::OutcomeOf), 1) << c.what;
        const auto asked = std::find_if(qb->Calls().begin(), qb->Calls().end(),
                                        [](const auto& record) { return record.call == Call::OutcomeOf; });
        EXPECT_EQ(asked->arguments[1], "<?xml version='1.0' ?>\r\n<QBXML/>")
            << c.what << ": asked about the text as it would be sent";
    }
}

TEST_F(DispatcherTest, AGatewayCommandInHandAtAnAbruptStopRunsAsAlways) {
    Request request{.Text = "QUICKBOOKSINFO", .Label = "info.trn", .Socket = 0, .Reply = nullptr};
    request.InHandAtStop = true;
    qb->Answer(kHostAnswer);
    std::string response;
    EXPECT_EQ(dispatcher.ProcessRequest(request, response), 0);
    EXPECT_EQ(qb->Count(Call::OutcomeOf), 0);
    EXPECT_EQ(qb->Count(Call::ProcessRequest), 1);
}

TEST_F(DispatcherTest, TheHistoryBufferOfALargeRequestIsNotKept) {
    HistoryOn();
    const std::string big = "<?xml version=\"1.0\"?><QBXML><Memo>" + std::string(5 << 20, 'm') + "</Memo></QBXML>";
    qb->Answer(big);
    for (const std::string& request : {big, "QBFILENAME:x" + FM + std::string(5 << 20, 'n')}) {
        Dispatch(request);
        EXPECT_LT(fields.HistoryText.capacity(), FreedMemory::LargeBytes) << request.substr(0, 12);
    }
    EXPECT_EQ(HistoryFileCount(), 1) << "the record of the qbXML request is written whole";
}

struct FileNameCase {
    const char* name;
    std::string request;
    std::string companyFile;
};

class DispatcherFileName : public DispatcherTest, public ::testing::WithParamInterface<FileNameCase> {};

TEST_P(DispatcherFileName, SetsTheCompanyFileAndRepliesWithIt) {
    folder.Write("trn.ini", "[Quickbooks]\r\nFileName=/srv/qb/Default.qbw\r\n");
    const Dispatched done = Dispatch(GetParam().request);
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(fields.CompanyFile, GetParam().companyFile);
    EXPECT_EQ(done.response, RequestDispatcher::FileNameReply(GetParam().companyFile));
    EXPECT_EQ(qb->Count(Call::ProcessRequest), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DispatcherFileName,
    ::testing::Values(FileNameCase{"FullPath", "QBFILENAME:/data/Company One.qbw", "/data/Company One.qbw"},
                      FileNameCase{"BlanksAroundAtTheEnd", "QBFILENAME:  /data/a.qbw  ", "/data/a.qbw"},
                      FileNameCase{"BlanksBeforeCrLfGo", "QBFILENAME:/data/a.qbw  \r\nmore", "/data/a.qbw"},
                      FileNameCase{"BlanksBeforeFieldMarkGo", "QBFILENAME:  /data/Sample.QBW   " + FM + "next",
                                   "/data/Sample.QBW"},
                      FileNameCase{"BlanksBeforeLfGo", "QBFILENAME: /data/a.qbw \nmore", "/data/a.qbw"},
                      FileNameCase{"FieldMarkEndsName", "QBFILENAME:/data/a.qbw" + FM + "more", "/data/a.qbw"},
                      FileNameCase{"Empty", "QBFILENAME:", ""},
                      FileNameCase{"DefaultAnyCapitals", "QBFILENAME:dEfAuLt", "/srv/qb/Default.qbw"},
                      FileNameCase{"AfterNameLineWithColon", "NAME:X" + FM + "QBFILENAME:/b.qbw", "/b.qbw"},
                      FileNameCase{"BlanksBeforeCommand", "  QBFILENAME:/c.qbw", "/c.qbw"},
                      FileNameCase{"OnlyBlanks", "QBFILENAME:   ", ""},
                      FileNameCase{"BeforeOtherCommandsOnLaterLines", "CLOSEQB:" + FM + "OPENQB:" + FM + "QBFILENAME:/d.qbw",
                                   "/d.qbw"},
                      FileNameCase{"FirstOfTwo", "QBFILENAME:/e.qbw" + FM + "QBFILENAME:/f.qbw", "/e.qbw"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatcherTest, TheFileNameIsEscapedInEveryReply) {
    const struct {
        std::string name;
        std::string element;
    } cases[] = {
        {"a&b<c>", "<QBFileName>a&amp;b&lt;c&gt;</QBFileName>"},
        {"x</QBFileName><Injected>1</Injected><QBFileName>y",
         "<QBFileName>x&lt;/QBFileName&gt;&lt;Injected&gt;1&lt;/Injected&gt;&lt;QBFileName&gt;y</QBFileName>"},
        {"/data/O'Brien \"Books\".qbw", "<QBFileName>/data/O&apos;Brien &quot;Books&quot;.qbw</QBFileName>"},
    };
    for (const auto& c : cases) {
        const Dispatched set = Dispatch("QBFILENAME:" + c.name);
        EXPECT_EQ(set.result, 0);
        EXPECT_EQ(fields.CompanyFile, c.name);
        EXPECT_NE(set.response.find(c.element), std::string::npos) << set.response;
        EXPECT_EQ(set.response.find("<Injected>"), std::string::npos) << set.response;
        qb->Answer(kHostAnswer);
        const Dispatched info = Dispatch("QUICKBOOKSINFO");
        EXPECT_NE(info.response.find(c.element + "<ProductName>"), std::string::npos) << info.response;
        EXPECT_EQ(info.response.find("<Injected>"), std::string::npos) << info.response;
    }
}

TEST_F(DispatcherTest, AFileNameWithAControlCharacterIsRefusedAndLeavesTheFile) {
    fields.CompanyFile = "/data/kept.qbw";
    for (const std::string& name : {std::string("/data/a\0b.qbw", 13), std::string("/data/a\tb.qbw"),
                                   std::string("/data/a\x1F.qbw"), std::string("/data/a\x7F.qbw")}) {
        const Dispatched done = Dispatch("QBFILENAME:" + name);
        EXPECT_EQ(done.result, RequestDispatcher::BadFileNameErrorNumber);
        EXPECT_EQ(done.response, RequestDispatcher::BadFileNameReply);
        EXPECT_EQ(fields.CompanyFile, "/data/kept.qbw");
    }
    folder.Write("trn.ini", "[Quickbooks]\r\nFileName=/srv/a\tb.qbw\r\n");
    EXPECT_EQ(Dispatch("QBFILENAME:DEFAULT").result, RequestDispatcher::BadFileNameErrorNumber);
    EXPECT_EQ(fields.CompanyFile, "/data/kept.qbw");
}

TEST_F(DispatcherTest, WithoutFileChangeOnlyTheSettingsFileNameIsTaken) {
    folder.Write("trn.ini", "[Quickbooks]\r\nFileName=/srv/qb/Own.qbw\r\n");
    fields.CompanyFile = "/srv/qb/Own.qbw";
    fields.AllowFileChange = false;
    const struct {
        std::string request;
        int32_t result;
    } cases[] = {
        {"QBFILENAME:/srv/qb/Other.qbw", RequestDispatcher::FileChangeRefusedErrorNumber},
        {"QBFILENAME:", RequestDispatcher::FileChangeRefusedErrorNumber},
        {"QBFILENAME:/srv/qb/Own.qbw", 0},
        {"QBFILENAME:default", 0},
    };
    for (const auto& c : cases) {
        const Dispatched done = Dispatch(c.request);
        EXPECT_EQ(done.result, c.result) << c.request;
        EXPECT_EQ(fields.CompanyFile, "/srv/qb/Own.qbw") << c.request;
        if (c.result != 0) {
            EXPECT_EQ(done.response, RequestDispatcher::FileChangeRefusedReply);
        }
    }
    fields.AllowFileChange = true;
    EXPECT_EQ(Dispatch("QBFILENAME:/srv/qb/Other.qbw").result, 0);
    EXPECT_EQ(fields.CompanyFile, "/srv/qb/Other.qbw");
}

TEST_F(DispatcherTest, FileNameClosesASessionOnAnotherFileOnly) {
    Dispatch("<?xml version=\"1.0\"?><QBXML/>");
    ASSERT_TRUE(session.IsConnected());
    Dispatch("QBFILENAME:" + qb->CompanyFile);
    EXPECT_TRUE(session.IsConnected());
    Dispatch("QBFILENAME:/data/other.qbw");
    EXPECT_FALSE(session.IsConnected());
    EXPECT_EQ(qb->Count(Call::EndSession), 1);

    qb->ClearCalls();
    Dispatch("<?xml version=\"1.0\"?><QBXML/>");
    EXPECT_EQ(qb->Calls()[1].arguments[0], "/data/other.qbw");
}

TEST_F(DispatcherTest, FileNameWithoutASessionAsksTheBackEndNothing) {
    Dispatch("QBFILENAME:/data/a.qbw");
    EXPECT_TRUE(qb->Calls().empty());
}

TEST_F(DispatcherTest, HostInformationInsertsTheFileName) {
    const struct {
        std::string command;
        std::string companyFile;
        std::string inserted;
        bool autoDisconnect;
    } cases[] = {
        {"QUICKBOOKSINFO", "", qb->CompanyFile, true},
        {"QUICKBOOKSINFO", "/mine.qbw", "/mine.qbw", true},
        {"NAME" + FM + "  OPENQB:", "", qb->CompanyFile, false},
        // precedence over a close on an earlier line
        {"CLOSEQB:" + FM + "QUICKBOOKSINFO", "", qb->CompanyFile, true},
    };
    for (const auto& c : cases) {
        fields.CompanyFile = c.companyFile;
        fields.AutoDisconnect = true;
        qb->Answer(kHostAnswer);
        const Dispatched done = Dispatch(c.command);
        EXPECT_EQ(done.result, 0);
        EXPECT_EQ(LastSent(),
                  "<?xml version=\"1.0\"?><?qbxml version=\"3.0\" ?>\r\n<QBXML>\r\n"
                  "<QBXMLMsgsRq onError=\"continueOnError\">\r\n<HostQueryRq requestID=\"99\" />\r\n"
                  "</QBXMLMsgsRq>\r\n</QBXML>");
        EXPECT_NE(done.response.find("<HostRet>\r\n<QBFileName>" + c.inserted +
                                     "</QBFileName><ProductName>QuickBooks Pro 2006</ProductName>"),
                  std::string::npos)
            << done.response;
        EXPECT_EQ(fields.AutoDisconnect, c.autoDisconnect) << c.command;
    }
}

TEST_F(DispatcherTest, CloseCommandClosesThroughTheMenuHandler) {
    fields.AutoDisconnect = false;
    Dispatch("<?xml version=\"1.0\"?><QBXML/>");
    const Dispatched done = Dispatch("CLOSEQB:");
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.response, RequestDispatcher::CloseReply());
    EXPECT_EQ(closeCalls, 1);
    EXPECT_TRUE(fields.AutoDisconnect);
    EXPECT_FALSE(session.IsConnected());
}

TEST_F(DispatcherTest, CannedRepliesByteForByte) {
    EXPECT_EQ(RequestDispatcher::FileNameReply("C:\\a.qbw"),
              "<QBXML><QBXMLMsgsRs><QBFileNameRs requestID=\"99\" statusCode=\"0\" statusSeverity=\"Info\" "
              "statusMessage=\"Status OK\"><QBFileNameRet><QBFileName>C:\\a.qbw</QBFileName></QBFileNameRet>"
              "</QBFileNameRs></QBXMLMsgsRs></QBXML>");
    EXPECT_EQ(RequestDispatcher::CloseReply(),
              "<QBXML><QBXMLMsgsRs><CloseQBRs requestID=\"99\" statusCode=\"0\" statusSeverity=\"Info\" "
              "statusMessage=\"Status OK\"><CloseQBRet>OK</CloseQBRet></CloseQBRs></QBXMLMsgsRs></QBXML>");
}

TEST_F(DispatcherTest, FailedOpenAnswersTheFixedTextWithTheErrorNumber) {
    HistoryOn();
    qb->FailOnce(Call::BeginSession, 0x8004040A);
    const Dispatched done = Dispatch("<?xml version=\"1.0\"?><QBXML/>");
    EXPECT_EQ(done.result, 1034);
    EXPECT_EQ(done.response, RequestDispatcher::FailedOpenReply);
    EXPECT_TRUE(StatusShows("Settings incomplete: run 'Test Connection'."));
    EXPECT_FALSE(session.IsConnected());
    EXPECT_EQ(qb->Count(Call::ProcessRequest), 0);
    EXPECT_EQ(HistoryFileCount(), 0);
}

TEST_F(DispatcherTest, MissingBackendGivesTheOpenResultNotZero) {
    RequestProcessorFactory empty;
    qbxml bare(empty);
    RequestDispatcher alone(fields, bare, status, layout, clock, [] {});
    std::string request = "<?xml version=\"1.0\"?><QBXML/>";
    std::string response;
    EXPECT_EQ(alone.ProcessRequest(request, response), qbxml::ResultNoProcessor);
    EXPECT_EQ(response, RequestDispatcher::FailedOpenReply);
}

TEST_F(DispatcherTest, QuickbooksErrorKeepsCallersTextUnlessValidated) {
    for (const bool validate : {false, true}) {
        fields.ValidateXML = validate;
        qb->FailOnce(Call::ProcessRequest, 0x80040400);
        const Dispatched done = Dispatch("<?xml version=\"1.0\"?><QBXML/>");
        EXPECT_EQ(done.result, 1024);
        EXPECT_EQ(done.response == "caller's text", !validate) << done.response;
        EXPECT_TRUE(session.IsConnected());
    }
}

TEST_F(DispatcherTest, OtherQuickbooksErrorIsNotValidated) {
    fields.ValidateXML = true;
    qb->FailOnce(Call::ProcessRequest, 0x80040401);
    const Dispatched done = Dispatch("<?xml version=\"1.0\"?><QBXML/>");
    EXPECT_EQ(done.result, 1025);
    EXPECT_EQ(done.response, "caller's text");
}

TEST_F(DispatcherTest, QuickbooksErrorWithoutCallersTextGivesQuickbooksText) {
    qb->FailOnce(Call::ProcessRequest, 0x80040402, "Tarn.QBSim", "The company file could not be read or written");
    const Dispatched done = Dispatch("<?xml version=\"1.0\"?><QBXML/>", "");
    EXPECT_EQ(done.result, 1026);
    EXPECT_EQ(done.response, "(Tarn.QBSim) The company file could not be read or written");
}

TEST_F(DispatcherTest, RefreshesTheIdleDeadlineUnlessDisabled) {
    fields.DisconnectTimeout = 300;
    Dispatch("<?xml version=\"1.0\"?><QBXML/>");
    EXPECT_EQ(fields.DisconnectAt, clock.Now() + std::chrono::seconds(300));
    Dispatch("QBFILENAME:" + qb->CompanyFile);
    EXPECT_EQ(fields.DisconnectAt, clock.Now() + std::chrono::seconds(300));

    fields.DisconnectTimeout = 0;
    fields.DisconnectAt = DateTime{};
    Dispatch("<?xml version=\"1.0\"?><QBXML/>");
    EXPECT_EQ(fields.DisconnectAt, DateTime{});
}

TEST_F(DispatcherTest, HistoryRecordHoldsRequestLayoutResponseAndTimes) {
    HistoryOn();
    qb->Answer("<QBXML>\n<A>1</A>\n</QBXML>");
    Dispatch("NAME" + FM + "<QBXML>" + FM + "</QBXML>");
    const std::string name = HistoryFiles::BaseName(clock.Now()) + ".txt";
    EXPECT_TRUE(StatusShows("Creating Log File: " + name));
    const std::string sep(60, '=');
    const std::string now = DateTimeText(clock.Now());
    EXPECT_EQ(folder.Read("hist/" + name),
              "Version: 1.0.0\r\nCommunication Type:0\r\nSocket:False\r\nFolder:False\r\n" + sep +
                  "\r\nRaw Data:\r\nNAME\r\n<QBXML>\r\n</QBXML>\r\n" + sep +
                  "\r\n<?xml version='1.0' ?>\r\n   <QBXML></QBXML>\r\n\r\n" + sep +
                  "\r\n<QBXML>\r\n<A>1</A>\r\n</QBXML>\r\n" + sep + "\r\nStart: " + now + "\r\nEnd:" + now);
}

TEST_F(DispatcherTest, TwoRecordsInOneSecondKeepBoth) {
    HistoryOn();
    Dispatch("<?xml version=\"1.0\"?><QBXML/>");
    Dispatch("<?xml version=\"1.0\"?><QBXML/>");
    const std::string base = HistoryFiles::BaseName(clock.Now());
    EXPECT_TRUE(folder.Exists("hist/" + base + ".txt"));
    EXPECT_TRUE(folder.Exists("hist/" + base + "-2.txt"));
    EXPECT_TRUE(StatusShows("Creating Log File: " + base + "-2.txt"));
}

TEST_F(DispatcherTest, OnlyRequestsThatReachQuickbooksLeaveHistory) {
    HistoryOn();
    const struct {
        std::string request;
        int files;
    } cases[] = {{"QBFILENAME:/a.qbw", 0}, {"CLOSEQB:", 0}, {"QUICKBOOKSINFO", 1}, {"OPENQB:", 1}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(fields.HistPath);
        std::filesystem::create_directories(fields.HistPath);
        Dispatch(c.request);
        EXPECT_EQ(HistoryFileCount(), c.files) << c.request;
    }
}

TEST_F(DispatcherTest, UnparsableResponseIsRecordedUnchanged) {
    HistoryOn();
    qb->FailOnce(Call::ProcessRequest, 0x80040400);
    Dispatch("<?xml version=\"1.0\"?><QBXML/>", "line1\nline2");
    EXPECT_NE(folder.Read("hist/" + HistoryFiles::BaseName(clock.Now()) + ".txt").find("\r\nline1\nline2\r\n"),
              std::string::npos);
}

TEST_F(DispatcherTest, RefusesASecondDispatchWhileOneRuns) {
    bool busyInside = false;
    qb->OnCall = [&](Call call) {
        if (call != Call::ProcessRequest) return;
        busyInside = dispatcher.IsBusy();
        std::string in = "<QBXML/>", out;
        EXPECT_THROW(dispatcher.ProcessRequest(in, out), RaisedError);
    };
    EXPECT_EQ(Dispatch("<?xml version=\"1.0\"?><QBXML/>").result, 0);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(dispatcher.IsBusy());
    EXPECT_EQ(qb->Count(Call::ProcessRequest), 1);
}

TEST_F(DispatcherTest, IsBusyWhileTheSessionOpensForTheConnectionTest) {
    // The connection test opens the session itself; a request dispatched
    // meanwhile would reach QuickBooks before its session has begun.
    bool busyInside = false;
    qb->OnCall = [&](Call call) {
        if (call != Call::BeginSession) return;
        busyInside = dispatcher.IsBusy();
        std::string in = "<?xml version=\"1.0\"?><QBXML/>", out;
        EXPECT_THROW(dispatcher.ProcessRequest(in, out), RaisedError);
    };
    int32_t errorNo = 0;
    EXPECT_EQ(session.OpenConnectionAndBeginSession(qbxml::AppID, qbxml::AppName, "", 0, errorNo), qbxml::ResultOk);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(dispatcher.IsBusy());
    EXPECT_EQ(qb->Count(Call::ProcessRequest), 0);
}

}  // namespace
}  // namespace tarn
