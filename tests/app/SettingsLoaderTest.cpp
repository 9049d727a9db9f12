#include "app/SettingsLoader.h"

#include <gtest/gtest.h>

#include "app/MainFields.h"
#include "support/ScratchFolder.h"
#include "ui/MenuItem.h"
#include "util/RaisedError.h"
#include "util/cFileIO.h"

namespace tarn {
namespace {

class SettingsLoaderTest : public ::testing::Test {
protected:
    SettingsLoaderTest() { fields.SettingsFile = folder / "trn.ini"; }

    // Loads a settings file with these lines.
    bool Load(const std::string& content) {
        folder.Write("trn.ini", content);
        return loader.LoadSettings();
    }

    test::ScratchFolder folder;
    const std::string app = folder / "App";
    MainFields fields;
    MenuItem mnuToolsHist{"mnuToolsHist", "Log History"};
    SettingsLoader loader{fields, mnuToolsHist, app};
};

TEST_F(SettingsLoaderTest, EmptyFileYieldsEveryDefault) {
    ASSERT_TRUE(Load(""));
    EXPECT_EQ(fields.ProcessPath, app + "/Process");
    EXPECT_EQ(fields.ResponsePath, app + "/Response");
    EXPECT_EQ(fields.HistPath, app + "/History");
    EXPECT_EQ(fields.StatusPath, app);
    EXPECT_FALSE(fields.History);
    EXPECT_FALSE(mnuToolsHist.Checked);
    EXPECT_TRUE(fields.ValidateXML);
    EXPECT_EQ(fields.CompanyFile, "");
    EXPECT_EQ(fields.Backend, "simulator");
    EXPECT_EQ(fields.DisconnectTimeout, 300);
    EXPECT_EQ(fields.CommType, 0);
    EXPECT_TRUE(fields.FolderWatch);
    EXPECT_TRUE(fields.SocketWatch);
    EXPECT_EQ(fields.SocketPort, 4999);
    EXPECT_EQ(fields.BlockSize, 10000);
    EXPECT_EQ(fields.SocketAddress, "");
    EXPECT_EQ(fields.SocketInterval, 100);
    EXPECT_EQ(fields.MaxRequestSize, 67108864);
    EXPECT_EQ(fields.HistoryKeepDays, 0);
    ASSERT_TRUE(fields.CommLogFile);
    EXPECT_EQ(fields.CommLogFile->FullFileName(), app + "/History/Comm.log");
    EXPECT_TRUE(folder.Exists("App"));
    EXPECT_FALSE(folder.Exists("App/History"));
    EXPECT_FALSE(folder.Exists("App/Process"));
    EXPECT_EQ(folder.Read("trn.ini"), "");
}

TEST_F(SettingsLoaderTest, MissingFileChangesNothingAndIsNotCreated) {
    fields.ProcessPath = "unchanged";
    EXPECT_FALSE(loader.LoadSettings());
    EXPECT_EQ(fields.ProcessPath, "unchanged");
    EXPECT_FALSE(folder.Exists("trn.ini"));
}

TEST_F(SettingsLoaderTest, AppPathInAnyCapitals) {
    for (const std::string value : {"%APPPATH%\\In", "%apppath%\\In", "%AppPath%/In", "%aPpPaTh%\\In"}) {
        ASSERT_TRUE(Load("[General]\nProcessPath=" + value + "\n"));
        EXPECT_EQ(fields.ProcessPath, app + "/In") << value;
    }
    ASSERT_TRUE(Load("[General]\nResponsePath=relative\\Out\n"));
    EXPECT_EQ(fields.ResponsePath, "relative/Out");
}

TEST_F(SettingsLoaderTest, SwitchValues) {
    const struct {
        std::string line;
        bool MainFields::*field;
        bool before;
        bool after;
    } cases[] = {
        {"[General]\nHistory=", &MainFields::History, true, false},
        {"[General]\nHistory=0", &MainFields::History, true, false},
        {"[General]\nHistory=no", &MainFields::History, false, true},
        {"[General]\nHistory=1", &MainFields::History, false, true},
        {"[General]\nValidateXML=true", &MainFields::ValidateXML, true, false},
        {"[General]\nValidateXML=1", &MainFields::ValidateXML, false, true},
        {"[Communication]\nFolder=0", &MainFields::FolderWatch, false, false},
        {"[Communication]\nFolder=0", &MainFields::FolderWatch, true, true},
        {"[Communication]\nSocket=yes", &MainFields::SocketWatch, false, false},
        {"[Communication]\nSocket=1", &MainFields::SocketWatch, false, true},
    };
    for (const auto& c : cases) {
        fields.*c.field = c.before;
        ASSERT_TRUE(Load(c.line + "\n"));
        EXPECT_EQ(fields.*c.field, c.after) << c.line << " from " << c.before;
    }
}

TEST_F(SettingsLoaderTest, HistoryOnChecksTheMenuAndMakesTheFolder) {
    ASSERT_TRUE(Load("[General]\nHistory=1\nHistPath=%AppPath%\\Hist\n"));
    EXPECT_TRUE(mnuToolsHist.Checked);
    EXPECT_TRUE(folder.Exists("App/Hist"));
    EXPECT_EQ(fields.CommLogFile->FullFileName(), app + "/Hist/Comm.log");
}

TEST_F(SettingsLoaderTest, Numbers) {
    ASSERT_TRUE(Load("[Quickbooks]\nDisconnectTimeout=-5\nFileName=C:\\Co.qbw\nBackend=other\nAllowFileChange=0\n"
                     "[Communication]\nType=3\nSocketPort=0\nBlockSize=+512\nSocketAddress=127.0.0.1\n"
                     "SocketInterval=0\nMaxRequestSize=1024\n[General]\nHistoryKeepDays=30\n"));
    EXPECT_EQ(fields.DisconnectTimeout, -5);
    EXPECT_EQ(fields.CompanyFile, "C:\\Co.qbw");
    EXPECT_EQ(fields.Backend, "other");
    EXPECT_FALSE(fields.AllowFileChange);
    EXPECT_EQ(fields.CommType, 3);
    EXPECT_EQ(fields.SocketPort, 0);
    EXPECT_EQ(fields.BlockSize, 512);
    EXPECT_EQ(fields.SocketAddress, "127.0.0.1");
    EXPECT_EQ(fields.SocketInterval, 0);
    EXPECT_EQ(fields.MaxRequestSize, 1024);
    EXPECT_EQ(fields.HistoryKeepDays, 30);
}

TEST_F(SettingsLoaderTest, NumbersThatDoNotConvertTakeTheDefaultAndSaySo) {
    const struct {
        std::string content;
        std::string warning;
    } cases[] = {
        {"[Quickbooks]\nDisconnectTimeout=abc", "[Quickbooks] DisconnectTimeout=abc is not a whole number; the default 300 is used"},
        {"[Quickbooks]\nDisconnectTimeout=", "[Quickbooks] DisconnectTimeout= is not a whole number; the default 300 is used"},
        {"[Quickbooks]\nDisconnectTimeout=12x", "DisconnectTimeout=12x is not a whole number"},
        {"[Quickbooks]\nDisconnectTimeout=32768", "[Quickbooks] DisconnectTimeout=32768 is outside -32768 to 32767; the default 300 is used"},
        {"[Communication]\nType=-32769", "[Communication] Type=-32769 is outside -32768 to 32767; the default 0 is used"},
        {"[Communication]\nSocketPort=99999999999", "SocketPort=99999999999 is outside"},
        {"[Communication]\nBlockSize=0", "[Communication] BlockSize=0 is outside 1 to 2147483647; the default 10000 is used"},
        {"[Communication]\nBlockSize=--1", "BlockSize=--1 is not a whole number"},
        {"[Communication]\nSocketInterval=-1", "SocketInterval=-1 is outside 0 to"},
        {"[Communication]\nMaxRequestSize=0", "MaxRequestSize=0 is outside 1 to"},
        {"[General]\nHistoryKeepDays=-1", "[General] HistoryKeepDays=-1 is outside 0 to 36500; the default 0 is used"},
        {"[General]\nHistoryKeepDays=a week", "HistoryKeepDays=a week is not a whole number"},
    };
    for (const auto& c : cases) {
        folder.Write("trn.ini", c.content + "\nBlockSize=512\n");
        EXPECT_TRUE(loader.LoadSettings()) << c.content;
        ASSERT_EQ(loader.Warnings().size(), 1u) << c.content;
        EXPECT_EQ(loader.Warnings()[0].rfind("Settings: ", 0), 0u);
        EXPECT_NE(loader.Warnings()[0].find(c.warning), std::string::npos) << loader.Warnings()[0];
    }
    // The defaults are in place, and a good file says nothing.
    folder.Write("trn.ini", "[Quickbooks]\nDisconnectTimeout=soon\n[Communication]\nBlockSize=0\n");
    ASSERT_TRUE(loader.LoadSettings());
    EXPECT_EQ(fields.DisconnectTimeout, 300);
    EXPECT_EQ(fields.BlockSize, 10000);
    EXPECT_EQ(loader.Warnings().size(), 2u);
    ASSERT_TRUE(Load(""));
    EXPECT_TRUE(loader.Warnings().empty());
}

TEST_F(SettingsLoaderTest, LoadHistPathReadsAgainAndMakesTheFolder) {
    ASSERT_TRUE(Load(""));
    folder.Write("trn.ini", "[General]\nHistPath=%AppPath%\\Later\n");
    loader.LoadHistPath();
    EXPECT_EQ(fields.HistPath, app + "/Later");
    EXPECT_TRUE(folder.Exists("App/Later"));
    EXPECT_EQ(fields.CommLogFile->FullFileName(), app + "/History/Comm.log");
}

}  // namespace
}  // namespace tarn
