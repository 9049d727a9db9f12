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
    ASSERT_TRUE(Load("[Quickbooks]\nDisconnectTimeout=-5\nFileName=C:\\Co.qbw\nBackend=other\n"
                     "[Communication]\nType=3\nSocketPort=0\nBlockSize=+512\nSocketAddress=127.0.0.1\n"
                     "SocketInterval=0\nMaxRequestSize=1024\n[General]\nHistoryKeepDays=30\n"));
    EXPECT_EQ(fields.DisconnectTimeout, -5);
    EXPECT_EQ(fields.CompanyFile, "C:\\Co.qbw");
    EXPECT_EQ(fields.Backend, "other");
    EXPECT_EQ(fields.CommType, 3);
    EXPECT_EQ(fields.SocketPort, 0);
    EXPECT_EQ(fields.BlockSize, 512);
    EXPECT_EQ(fields.SocketAddress, "127.0.0.1");
    EXPECT_EQ(fields.SocketInterval, 0);
    EXPECT_EQ(fields.MaxRequestSize, 1024);
    EXPECT_EQ(fields.HistoryKeepDays, 30);
}

TEST_F(SettingsLoaderTest, ConversionErrorsNameTheKey) {
    const struct {
        std::string content;
        int32_t number;
        std::string key;
    } cases[] = {
        {"[Quickbooks]\nDisconnectTimeout=abc", 13, "DisconnectTimeout"},
        {"[Quickbooks]\nDisconnectTimeout=", 13, "DisconnectTimeout"},
        {"[Quickbooks]\nDisconnectTimeout=12x", 13, "DisconnectTimeout"},
        {"[Quickbooks]\nDisconnectTimeout=32768", 6, "DisconnectTimeout"},
        {"[Communication]\nType=-32769", 6, "Type"},
        {"[Communication]\nSocketPort=99999999999", 6, "SocketPort"},
        {"[Communication]\nBlockSize=0", 6, "BlockSize"},
        {"[Communication]\nBlockSize=--1", 13, "BlockSize"},
        {"[Communication]\nSocketInterval=-1", 6, "SocketInterval"},
        {"[Communication]\nMaxRequestSize=0", 6, "MaxRequestSize"},
        {"[General]\nHistoryKeepDays=-1", 6, "HistoryKeepDays"},
        {"[General]\nHistoryKeepDays=a week", 13, "HistoryKeepDays"},
    };
    for (const auto& c : cases) {
        folder.Write("trn.ini", c.content + "\n");
        try {
            loader.LoadSettings();
            ADD_FAILURE() << "no error for " << c.content;
        } catch (const RaisedError& error) {
            EXPECT_EQ(error.Number, c.number) << c.content;
            EXPECT_NE(error.Description.find(c.key), std::string::npos) << error.Description;
        }
    }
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
