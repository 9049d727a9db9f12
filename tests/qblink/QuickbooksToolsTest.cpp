#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFields.h"
#include "platform/SettingsWriter.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "qblink/QuickbooksTools.h"
#include "qblink/RequestProcessorFactory.h"
#include "qblink/qbxml.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/SimRequestProcessor.h"
#include "support/RecordingPorts.h"
#include "support/ScopedEnv.h"
#include "support/ScratchFolder.h"
#include "ui/frmError.h"

namespace tarn {
namespace {

class QuickbooksToolsTest : public ::testing::Test {
protected:
    QuickbooksToolsTest() { fields.SettingsFile = folder.Write("trn.ini", "[Quickbooks]\r\nFileName=\r\n"); }

    test::ScratchFolder folder;
    MainFields fields;
    RequestProcessorFactory noBackEnds;
    qbxml session{noBackEnds};
    test::RecordingPorts ports;
    frmError report{ports, {}};
    ManualClock clock;
    std::vector<std::string> dispatched;
    std::string answer;
    std::vector<std::string> shellOpened;
    SettingsWriter writer{fields.SettingsFile};
    QuickbooksTools tools{fields,
                          writer,
                          session,
                          ports,
                          report,
                          clock,
                          [this](std::string& sIn, std::string& sOut) {
                              dispatched.push_back(sIn);
                              sOut = answer;
                          },
                          [this](const std::string& sFile) { shellOpened.push_back(sFile); }};
};

TEST_F(QuickbooksToolsTest, CloseConnectionWithNothingOpenStillResetsTheIdleFields) {
    fields.AutoDisconnect = false;
    clock.Advance(std::chrono::seconds(42));
    tools.mnuFileCloseConnection_Click();
    EXPECT_EQ(fields.DisconnectAt, clock.Now());
    EXPECT_TRUE(fields.AutoDisconnect);
    EXPECT_FALSE(session.IsConnected());
}

TEST_F(QuickbooksToolsTest, ChoosingTheDefaultDatabaseWritesQuickbooksFileName) {
    const std::string chosen = folder / "Company Files/Acme Ltd.QBW";
    const test::ScopedEnv home("HOME", folder.Path().c_str());
    ports.FileChoices.push_back(chosen);
    tools.mnuToolsQBFile_Click();
    ASSERT_EQ(ports.FileDialogs.size(), 1u);
    EXPECT_EQ(ports.FileDialogs[0].Default, "Quickbooks Database (*.QBW)|*.QBW|All Files|*.*");
    // Without a file set, the dialog starts in the operator's home folder.
    EXPECT_EQ(ports.FileDialogs[0].Folder, folder.Path().string());
    EXPECT_EQ(fields.CompanyFile, chosen);
    EXPECT_EQ(folder.Read("trn.ini"), "[Quickbooks]\r\nFileName=" + chosen + "\r\n");

    // With a file set, the dialog starts on that file.
    ports.FileChoices.push_back(std::nullopt);
    tools.mnuToolsQBFile_Click();
    ASSERT_EQ(ports.FileDialogs.size(), 2u);
    EXPECT_EQ(ports.FileDialogs[1].Folder, chosen);
}

TEST_F(QuickbooksToolsTest, CancellingTheDialogChangesNothing) {
    fields.CompanyFile = "/data/old.QBW";
    const std::string before = folder.Read("trn.ini");
    tools.mnuToolsQBFile_Click();
    EXPECT_EQ(fields.CompanyFile, "/data/old.QBW");
    EXPECT_EQ(folder.Read("trn.ini"), before);
}

TEST_F(QuickbooksToolsTest, AnUnwritableSettingsFileStillKeepsTheChoiceForThisRun) {
    fields.SettingsFile = folder / "missing-folder/trn.ini";
    ports.FileChoices.push_back("/data/new.QBW");
    tools.mnuToolsQBFile_Click();
    EXPECT_EQ(fields.CompanyFile, "/data/new.QBW");
    // The operator learns that the next start will not know the choice.
    ASSERT_EQ(ports.Boxes.size(), 1u);
    EXPECT_EQ(ports.Boxes[0].Title, QuickbooksTools::AppTitle);
    EXPECT_NE(ports.Boxes[0].Text.find("Unable to save the default Quickbooks Database in " + fields.SettingsFile),
              std::string::npos)
        << ports.Boxes[0].Text;
}

TEST_F(QuickbooksToolsTest, StartQuickbooksOpensOnlyAPlainCompanyFile) {
    const std::string plain = folder.Write("Acme.QBW", "company");
    const std::string program = folder.Write("run.sh", "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    ::mkdir((folder / "Folder.QBW").c_str(), 0755);
    struct Case {
        std::string CompanyFile;
        std::string Message;  // empty: the file is opened
    };
    const Case cases[] = {
        {"", "You must assign a default Quickbooks Database."},
        {folder / "missing.QBW", "Unable to start Quickbooks: the default Quickbooks Database does not exist.\r\n"
                                 "QB Database: " + folder / "missing.QBW"},
        {folder / "Folder.QBW", "Unable to start Quickbooks: the default Quickbooks Database is not a file.\r\n"
                                "QB Database: " + folder / "Folder.QBW"},
        {program, "Unable to start Quickbooks: the default Quickbooks Database is an executable file and is not "
                  "opened.\r\nQB Database: " + program},
        {plain, ""},
    };
    for (const Case& c : cases) {
        ports.Boxes.clear();
        shellOpened.clear();
        fields.CompanyFile = c.CompanyFile;
        tools.mnuToolsStartQB_Click();
        if (c.Message.empty()) {
            EXPECT_TRUE(ports.Boxes.empty()) << c.CompanyFile;
            EXPECT_EQ(shellOpened, std::vector<std::string>{c.CompanyFile});
        } else {
            ASSERT_EQ(ports.Boxes.size(), 1u) << c.CompanyFile;
            EXPECT_EQ(ports.Boxes[0].Text, c.Message);
            EXPECT_EQ(ports.Boxes[0].Title, "Tarn Server");
            EXPECT_EQ(ports.Boxes[0].Buttons, MsgButtons::OK);
            EXPECT_TRUE(shellOpened.empty()) << c.CompanyFile;
        }
    }
}

// Tools > Start Quickbooks with the built-in stand-in as back end.
class StartStandInTest : public ::testing::Test {
protected:
    StartStandInTest() {
        factory.Register(RequestProcessorFactory::DefaultBackend, [this] { return standIn; });
    }

    test::ScratchFolder folder;
    MainFields fields;
    ManualClock clock;
    EventLoop loop{clock};
    std::shared_ptr<SimRequestProcessor> standIn = std::make_shared<SimRequestProcessor>(loop, "");
    RequestProcessorFactory factory;
    qbxml session{factory};
    test::RecordingPorts ports;
    frmError report{ports, {}};
    int shellOpens = 0;
    SettingsWriter writer{fields.SettingsFile};
    QuickbooksTools tools{fields, writer, session, ports, report, clock, {}, [this](const std::string&) { ++shellOpens; }};
};

TEST_F(StartStandInTest, TheStandInRunsWithTheCompanyFileOpen) {
    fields.CompanyFile = folder / "Acme.QBW";
    CompanyFile::Create(fields.CompanyFile, "Acme Ltd", [](CompanyFile&) {});
    tools.mnuToolsStartQB_Click();
    EXPECT_TRUE(ports.Boxes.empty());
    EXPECT_EQ(shellOpens, 0);
    EXPECT_EQ(standIn->OpenCompanyFile(), fields.CompanyFile);
}

TEST_F(StartStandInTest, AFileThatIsNoCompanyFileIsRefusedWithTheReason) {
    fields.CompanyFile = folder.Write("notes.QBW", "not a company file");
    tools.mnuToolsStartQB_Click();
    ASSERT_EQ(ports.Boxes.size(), 1u);
    EXPECT_EQ(ports.Boxes[0].Text.rfind("Unable to start Quickbooks: ", 0), 0u) << ports.Boxes[0].Text;
    EXPECT_NE(ports.Boxes[0].Text.find("\r\nQB Database: " + fields.CompanyFile), std::string::npos);
    EXPECT_EQ(standIn->OpenCompanyFile(), "");
    EXPECT_EQ(folder.Read("notes.QBW"), "not a company file");
}

TEST_F(QuickbooksToolsTest, TestRequestSendsTheInputAndShowsTheAnswer) {
    answer = "<QBXML>\r\n<HostRet>\n</QBXML>";
    tools.mnuToolsTest_Click();
    ASSERT_EQ(ports.Inputs.size(), 1u);
    EXPECT_EQ(ports.Inputs[0].Prompt, "Request");
    EXPECT_EQ(ports.Inputs[0].Title, "");
    EXPECT_EQ(ports.Inputs[0].Default, "QUICKBOOKSINFO");
    EXPECT_EQ(dispatched, std::vector<std::string>{"QUICKBOOKSINFO"});
    ASSERT_EQ(ports.Windows.size(), 1u);
    EXPECT_EQ(ports.Windows[0].Caption, "Test Request");
    EXPECT_EQ(ports.Windows[0].Text, "<QBXML>\r\n<HostRet>\r\n</QBXML>");
}

TEST_F(QuickbooksToolsTest, ACancelledTestRequestIsSentEmpty) {
    ports.InputAnswers.push_back(std::nullopt);
    tools.mnuToolsTest_Click();
    EXPECT_EQ(dispatched, std::vector<std::string>{""});
    EXPECT_EQ(ports.Windows.size(), 1u);
}

}  // namespace
}  // namespace tarn
