#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFields.h"
#include "platform/SettingsWriter.h"
#include "app/SettingsLoader.h"
#include "app/StatusLog.h"
#include "platform/XmlLayout.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/UserSettingsStore.h"
#include "qblink/ConnectionTest.h"
#include "qblink/HostQuery.h"
#include "qblink/ProductFacts.h"
#include "qblink/QuickbooksTools.h"
#include "qblink/qbxml.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/SimRequestProcessor.h"
#include "support/RecordingPorts.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedProcessor.h"
#include "ui/MainMenu.h"
#include "ui/frmError.h"

namespace tarn {
namespace {

using Call = ScriptedProcessor::Call;

std::string HostAnswer(const std::string& sProductName, int iMajor) {
    return "<?xml version=\"1.0\" ?>\r\n<QBXML>\r\n<QBXMLMsgsRs>\r\n"
           "<HostQueryRs requestID=\"99\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\r\n"
           "<HostRet>\r\n<ProductName>" +
           sProductName + "</ProductName>\r\n<MajorVersion>" + std::to_string(iMajor) +
           "</MajorVersion>\r\n<MinorVersion>0</MinorVersion>\r\n</HostRet>\r\n</HostQueryRs>\r\n"
           "</QBXMLMsgsRs>\r\n</QBXML>\r\n";
}

// The connection test with everything it works on: the scripted back end
// behind the session object, the status log writing into a scratch folder,
// the per-user store in the scratch folder and a recording front end.
class ConnectionTestTest : public ::testing::Test {
protected:
    ConnectionTestTest() {
        fields.SettingsFile = folder.Write("trn.ini", "[Quickbooks]\r\nFileName=/srv/qb/Acme.QBW\r\n");
        fields.CompanyFile = "/srv/qb/Acme.QBW";
        fields.StatusPath = folder / "status";
        fields.HistPath = folder / "history";
        std::filesystem::create_directories(fields.StatusPath);
        std::filesystem::create_directories(fields.HistPath);
        fields.History = true;
        factory.Register(RequestProcessorFactory::DefaultBackend, [this] { return backEnd; });
    }

    // The success report of the test, the connection left open.
    void ExpectFunctioningWithPro2008() {
        EXPECT_TRUE(ports.Boxes.empty());
        ASSERT_EQ(ports.Windows.size(), 1u);
        EXPECT_EQ(ports.Windows[0].Caption, "Quickbooks Connection Status:");
        EXPECT_EQ(ports.Windows[0].Text, "Tarn is functioning correctly.\r\n\r\nQuickbooks Pro 2008");
        EXPECT_TRUE(session->IsConnected());
    }
    // The arguments of the first call of that kind; none when it never came.
    std::vector<std::string> ArgumentsOf(Call call) const {
        for (const ScriptedProcessor::Record& record : qb->Calls()) {
            if (record.call == call) return record.arguments;
        }
        return {};
    }
    std::string StatusFileText() { return folder.Read("status/status.txt"); }
    std::string OnlyHistoryFile() {
        std::string text = "<none>";
        for (const auto& entry : std::filesystem::directory_iterator(fields.HistPath)) {
            text = folder.Read("history/" + entry.path().filename().string());
        }
        return text;
    }

    test::ScratchFolder folder;
    MainFields fields;
    ManualClock clock;
    EventLoop loop{clock};
    std::shared_ptr<ScriptedProcessor> qb = std::make_shared<ScriptedProcessor>();
    // What the session object gets on its first open; nullptr: no back end.
    std::shared_ptr<RequestProcessor> backEnd = qb;
    RequestProcessorFactory factory;
    std::unique_ptr<qbxml> session = std::make_unique<qbxml>(factory);
    test::RecordingPorts ports;
    UserSettingsStore store{folder / "config/Tarn/settings.ini"};
    ProductFacts facts{store};
    frmError report{ports, {}};
    MainMenu menus;
    SettingsLoader settings{fields, menus.mnuToolsHist, folder.Path().string()};
    SettingsWriter writer{fields.SettingsFile};
    StatusLog log{fields, menus, settings, writer, ports, report, clock, [] {}};
    XmlLayout layout{loop};
    QuickbooksTools tools{fields, writer, *session, ports, report, clock, {}, {}};
    HostQuery hostQuery{*session, facts, tools, log, layout};
    ConnectionTest test{fields, *session, hostQuery, tools, facts, ports, report, clock};
};

struct OpenFailure {
    Call Failing;
    uint32_t Number;
    std::string Message;  // "<file>" stands for the company file
};

class ConnectionTestOpenTest : public ConnectionTestTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(ConnectionTestOpenTest, NamesTheFaultAndClosesWhatWasOpened) {
    const OpenFailure& c = GetParam();
    qb->FailOnce(c.Failing, c.Number);
    std::string expected = c.Message;
    if (size_t at = expected.find("<file>"); at != std::string::npos) expected.replace(at, 6, fields.CompanyFile);
    if (size_t at = expected.find("<description>"); at != std::string::npos) {
        expected.replace(at, 13, session->ErrorDescription(qbxml::OffsetNumber(c.Number)));
    }

    test.mnuFileTest_Click();

    ASSERT_EQ(ports.Boxes.size(), 1u);
    EXPECT_EQ(ports.Boxes[0].Text, expected);
    EXPECT_EQ(ports.Boxes[0].Buttons, MsgButtons::OK);
    EXPECT_EQ(ports.Boxes[0].Title, "Tarn Server");
    EXPECT_FALSE(session->IsConnected());
    EXPECT_EQ(qb->Count(Call::ProcessRequest), 0);
    EXPECT_TRUE(ports.Windows.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Results, ConnectionTestOpenTest,
    ::testing::Values(
        OpenFailure{Call::BeginSession, 0x80040406,
                    "Company File open does not match the Company file we are trying to update.\r\n"
                    "QB Database: <file>"},
        OpenFailure{Call::BeginSession, 0x8004040A,
                    "Company File open does not match the Company file we are trying to update.\r\n"
                    "QB Database: <file>"},
        OpenFailure{Call::BeginSession, 0x80040418,
                    "This application does not have permission to access this QuickBooks company data file. The "
                    "QuickBooks administrator can grant access permission through the Integrated Application "
                    "preferences\r\nQB Database: <file>\r\n\r\nPlease Start Quickbooks manually, and then run the "
                    "test again."},
        OpenFailure{Call::BeginSession, 0x8004041A, "Unknown Error: 1050\r\n<description>"},
        OpenFailure{Call::BeginSession, 0x80040416, "Unknown Error: 1046\r\n<description>"},
        OpenFailure{Call::OpenConnection, 0x80040401, "Unknown Error: 1025\r\n<description>"}));

TEST_F(ConnectionTestTest, MissingBackEndIsAnInvalidInstallAndOpensNothing) {
    backEnd = nullptr;
    test.mnuFileTest_Click();
    ASSERT_EQ(ports.Boxes.size(), 1u);
    EXPECT_EQ(ports.Boxes[0].Text, "Invalid or Corrupted Install.  Missing the Quickbooks SDK.");
    EXPECT_TRUE(ports.Windows.empty());
}

TEST_F(ConnectionTestTest, SuccessShowsTheProductKeepsTheConnectionAndRearmsTheIdleClose) {
    qb->Answer(HostAnswer("QuickBooks Pro 2008", 18));
    test.mnuFileTest_Click();
    ExpectFunctioningWithPro2008();
    EXPECT_EQ(fields.DisconnectAt, clock.Now() + std::chrono::seconds(300));
    EXPECT_EQ(facts.QuickbooksProductCode(), 1);
    EXPECT_EQ(facts.QuickbooksProductYear(), 2008);
    EXPECT_EQ(facts.QuickbooksMajor(), 18);
    ASSERT_EQ(qb->Count(Call::ProcessRequest), 1);
    EXPECT_EQ(ArgumentsOf(Call::ProcessRequest).at(1), std::string(HostQuery::Request));
    EXPECT_EQ(ArgumentsOf(Call::BeginSession).at(0), "/srv/qb/Acme.QBW");
}

TEST_F(ConnectionTestTest, SucceedsAgainstTheStandIn) {
    fields.CompanyFile = folder / "Acme.QBW";
    CompanyFile::Create(fields.CompanyFile, "Acme Ltd", [](CompanyFile&) {});
    backEnd = std::make_shared<SimRequestProcessor>(loop, fields.SettingsFile);
    test.mnuFileTest_Click();
    // The stand-in is a current QuickBooks Enterprise by default.
    ASSERT_EQ(ports.Windows.size(), 1u);
    EXPECT_EQ(ports.Windows[0].Caption, "Quickbooks Connection Status:");
    EXPECT_EQ(ports.Windows[0].Text, "Tarn is functioning correctly.\r\n\r\nQuickbooks Enterprise 2023");
    EXPECT_TRUE(session->IsConnected());
    EXPECT_EQ(facts.QuickbooksMajor(), 33);
}

TEST_F(ConnectionTestTest, SuccessfulRecordHasTheLayoutsRulesAndThreeFactItems) {
    qb->Answer(HostAnswer("QuickBooks Pro 2008", 18));
    test.mnuFileTest_Click();
    const std::string history = OnlyHistoryFile();
    const std::string rule = "\r\n" + std::string(39, '=') + "\r\n";
    const size_t first = history.find(rule);
    ASSERT_NE(first, std::string::npos) << history;
    const size_t second = history.find(rule, first + rule.size());
    ASSERT_NE(second, std::string::npos) << history;
    EXPECT_NE(history.find("<HostQueryRq requestID=\"99\" />"), std::string::npos);
    EXPECT_LT(history.find("<HostQueryRq"), first);
    EXPECT_LT(history.find("<ProductName>QuickBooks Pro 2008</ProductName>"), second);
    EXPECT_EQ(history.substr(second + rule.size()),
              "<MajorVersion>: 18\r\n<MinorVersion>: 0\r\nQBVersion <ProductName>: QuickBooks Pro 2008\r\n");
}

TEST_F(ConnectionTestTest, UnclassifiedProductShowsTheRawAnswerClosesAndKeepsEarlierFacts) {
    store.SaveSetting("Quickbooks", "ProductCode", "2");
    const std::string answer = HostAnswer("QuickBooks Simple Start 2008", 18);
    qb->Answer(answer);
    test.mnuFileTest_Click();

    ASSERT_EQ(ports.Windows.size(), 1u);
    EXPECT_EQ(ports.Windows[0].Caption, "Quickbooks Validation Error:");
    EXPECT_EQ(ports.Windows[0].Text, "Unable to determane the Version of Quickbooks you are using.\r\n\r\n" +
                                         std::string(ConnectionTest::SupportSentence) + "\r\n\r\n" + answer);
    EXPECT_FALSE(session->IsConnected());
    EXPECT_TRUE(fields.AutoDisconnect);
    EXPECT_EQ(facts.QuickbooksProductCode(), 2);
    EXPECT_NE(StatusFileText().find("\r\n" + answer), std::string::npos);
    EXPECT_NE(OnlyHistoryFile().find("Missing Product Year (0) and Product Type (0)\r\n"), std::string::npos);
}

TEST_F(ConnectionTestTest, FailedHostQueryShowsTheErrorTextAndWritesItToTheStatusFile) {
    qb->FailOnce(Call::ProcessRequest, 0x80040400);
    test.mnuFileTest_Click();
    const std::string text = session->ErrorDescription(1024);
    ASSERT_EQ(ports.Windows.size(), 1u);
    EXPECT_EQ(ports.Windows[0].Caption, "Quickbooks Validation Error:");
    EXPECT_NE(ports.Windows[0].Text.find("\r\n\r\n" + text), std::string::npos);
    EXPECT_FALSE(session->IsConnected());
    EXPECT_NE(StatusFileText().find("\r\n" + text + "\r\n"), std::string::npos);
    EXPECT_NE(OnlyHistoryFile().find("Error: " + text + "\r\n"), std::string::npos);
}

TEST_F(ConnectionTestTest, InfoTextLineEndsAndFieldMarksBecomeCrLf) {
    qb->Answer("<QBXML>\n<Odd>a\xfe" "b</Odd>\r\n</QBXML>");
    test.mnuFileTest_Click();
    ASSERT_EQ(ports.Windows.size(), 1u);
    const std::string& text = ports.Windows[0].Text;
    const std::string expected = "\r\n\r\n<QBXML>\r\n<Odd>a\r\nb</Odd>\r\n</QBXML>";
    ASSERT_GT(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
}

TEST_F(ConnectionTestTest, ASecondTestWhileConnectedOnlyRerunsTheHostQuery) {
    qb->Answer(HostAnswer("QuickBooks Pro 2008", 18));
    qb->Answer(HostAnswer("QuickBooks Pro 2008", 18));
    test.mnuFileTest_Click();
    clock.Advance(std::chrono::seconds(10));
    test.mnuFileTest_Click();
    EXPECT_EQ(qb->Count(Call::OpenConnection), 1);
    EXPECT_EQ(qb->Count(Call::ProcessRequest), 2);
    EXPECT_EQ(fields.DisconnectAt, clock.Now() + std::chrono::seconds(300));
}

struct EmptyFileCase {
    MsgAnswer Answer;
    bool Opens;
    bool AsksForFile;
};

class ConnectionTestEmptyFileTest : public ConnectionTestTest, public ::testing::WithParamInterface<EmptyFileCase> {};

TEST_P(ConnectionTestEmptyFileTest, AsksForADefaultDatabaseFirst) {
    const EmptyFileCase& c = GetParam();
    fields.CompanyFile.clear();
    ports.Answers.push_back(c.Answer);
    test.mnuFileTest_Click();
    ASSERT_GE(ports.Boxes.size(), 1u);
    EXPECT_EQ(ports.Boxes[0].Text, "Do you want to set a Default Quickbooks Database?");
    EXPECT_EQ(ports.Boxes[0].Buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(ports.FileDialogs.size(), c.AsksForFile ? 1u : 0u);
    EXPECT_EQ(qb->Count(Call::OpenConnection), c.Opens ? 1 : 0);
    if (c.Opens) {
        EXPECT_EQ(ArgumentsOf(Call::BeginSession).at(0), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ConnectionTestEmptyFileTest,
                         ::testing::Values(EmptyFileCase{MsgAnswer::Cancel, false, false},
                                           EmptyFileCase{MsgAnswer::No, true, false},
                                           EmptyFileCase{MsgAnswer::Yes, true, true}));

TEST_F(ConnectionTestTest, ATestWhileARequestWaitsOnQuickbooksIsRefused) {
    qb->OnCall = [this](Call call) {
        if (call == Call::BeginSession) {
            qb->OnCall = nullptr;
            test.mnuFileTest_Click();
        }
    };
    ports.Answers.push_back(MsgAnswer::OK);
    int32_t errorNo = 0;
    session->OpenConnectionAndBeginSession(qbxml::AppID, qbxml::AppName, fields.CompanyFile, 0, errorNo);
    ASSERT_EQ(ports.Boxes.size(), 1u);
    EXPECT_EQ(ports.Boxes[0].Text, "Quickbooks is busy with a request.  Please run the test again in a moment.");
    EXPECT_TRUE(session->IsConnected());
    EXPECT_EQ(qb->Count(Call::OpenConnection), 1);
}

}  // namespace
}  // namespace tarn
