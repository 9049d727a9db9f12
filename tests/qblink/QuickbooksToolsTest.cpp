#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/MainFields.h"
#include "platform/Clock.h"
#include "qblink/QuickbooksTools.h"
#include "qblink/RequestProcessorFactory.h"
#include "qblink/qbxml.h"
#include "support/RecordingPorts.h"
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
    std::vector<std::string> started;
    QuickbooksTools tools{fields,
                          session,
                          ports,
                          report,
                          clock,
                          [this](std::string& sIn, std::string& sOut) {
                              dispatched.push_back(sIn);
                              sOut = answer;
                          },
                          [this](const std::string& sFile) { started.push_back(sFile); }};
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
    ports.FileChoices.push_back(chosen);
    tools.mnuToolsQBFile_Click();
    ASSERT_EQ(ports.FileDialogs.size(), 1u);
    EXPECT_EQ(ports.FileDialogs[0].Default, "Quickbooks Database (*.QBW)|*.QBW|All Files|*.*");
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
}

TEST_F(QuickbooksToolsTest, StartQuickbooksStartsOnlyOnAPlainCompanyFile) {
    const std::string plain = folder.Write("Acme.QBW", "company");
    const std::string program = folder.Write("run.sh", "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    ::mkdir((folder / "Folder.QBW").c_str(), 0755);
    struct Case {
        std::string CompanyFile;
        std::string MessageStart;  // empty: QuickBooks is started
    };
    const Case cases[] = {
        {"", "You must assign a default Quickbooks Database."},
        {folder / "missing.QBW", "Unable to start Quickbooks: the default Quickbooks Database does not exist."},
        {folder / "Folder.QBW", "Unable to start Quickbooks: the default Quickbooks Database is not a file."},
        {program, "Unable to start Quickbooks: the default Quickbooks Database is an executable file"},
        {plain, ""},
    };
    for (const Case& c : cases) {
        ports.Boxes.clear();
        started.clear();
        fields.CompanyFile = c.CompanyFile;
        tools.mnuToolsStartQB_Click();
        if (c.MessageStart.empty()) {
            EXPECT_TRUE(ports.Boxes.empty()) << c.CompanyFile;
            EXPECT_EQ(started, std::vector<std::string>{c.CompanyFile});
        } else {
            ASSERT_EQ(ports.Boxes.size(), 1u) << c.CompanyFile;
            EXPECT_EQ(ports.Boxes[0].Text.rfind(c.MessageStart, 0), 0u) << ports.Boxes[0].Text;
            EXPECT_EQ(ports.Boxes[0].Title, "Tarn Server");
            EXPECT_EQ(ports.Boxes[0].Buttons, MsgButtons::OK);
            EXPECT_TRUE(started.empty()) << c.CompanyFile;
        }
    }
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
