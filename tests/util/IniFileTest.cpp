#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "util/RaisedError.h"
#include "util/cFileIO.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

using test::ScratchFolder;

class IniFileTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    std::string path = folder / "trn.ini";
    cFileIO file;

    void SetUp() override { file.SetFullFileName(path); }

    std::string Read(const std::string& section, const std::string& key, const std::string& fallback = "none") {
        std::string value;
        file.ReadINI(section, key, value, fallback);
        return value;
    }
};

TEST_F(IniFileTest, ReadingAMissingFileCreatesItEmptyAndGivesTheDefault) {
    EXPECT_EQ(Read("General", "ProcessPath", "dflt"), "dflt");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ScratchFolder::ReadFile(path), "");
}

TEST_F(IniFileTest, ReadMatchesWithoutCaseTrimsUnquotesAndTakesTheFirstDuplicate) {
    ScratchFolder::WriteFile(path,
                      "; settings\r\n"
                      "[General]\r\n"
                      "  ProcessPath  =  /data/in  \r\n"
                      "Quoted=\"  padded  \"\r\n"
                      ";Commented=yes\r\n"
                      "Twice=first\r\n"
                      "twice=second\r\n"
                      "[Other]\r\n"
                      "ProcessPath=elsewhere\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"general", "PROCESSPATH", "/data/in"},
        {"GENERAL", "Quoted", "  padded  "},
        {"General", "Commented", "none"},
        {"General", "TWICE", "first"},
        {"other", "processpath", "elsewhere"},
        {"Missing", "ProcessPath", "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
}

TEST_F(IniFileTest, ReadReturnsTheWholeOfALongValue) {
    const std::string longValue(150, 'v');
    ScratchFolder::WriteFile(path, "[Quickbooks]\nCompanyFile=" + longValue + "\n");
    EXPECT_EQ(Read("Quickbooks", "CompanyFile"), longValue);
}

TEST_F(IniFileTest, WriteChangesOnlyItsOwnLineAndKeepsCommentsAndOrder) {
    const std::string original =
        "; Tarn settings\r\n"
        "[General]\r\n"
        "ProcessPath=/old\r\n"
        "Unknown=kept\r\n"
        "\r\n"
        "; next\r\n"
        "[Communication]\r\n"
        "SocketPort=4999\r\n";
    ScratchFolder::WriteFile(path, original);
    file.WriteIni("general", "processpath", "/new");
    file.WriteIni("General", "History", "True");
    file.WriteIni("Quickbooks", "CompanyFile", "/q/co.qbw");
    EXPECT_EQ(ScratchFolder::ReadFile(path),
              "; Tarn settings\r\n"
              "[General]\r\n"
              "ProcessPath=/new\r\n"
              "Unknown=kept\r\n"
              "History=True\r\n"
              "\r\n"
              "; next\r\n"
              "[Communication]\r\n"
              "SocketPort=4999\r\n"
              "[Quickbooks]\r\n"
              "CompanyFile=/q/co.qbw\r\n");
    EXPECT_EQ(Read("Quickbooks", "CompanyFile"), "/q/co.qbw");
}

TEST_F(IniFileTest, WriteKeepsTheFilesLineEndsAndCreatesAMissingFile) {
    file.WriteIni("A", "k", "1");
    EXPECT_EQ(ScratchFolder::ReadFile(path), "[A]\r\nk=1\r\n");
    ScratchFolder::WriteFile(path, "[A]\nk=1");
    file.WriteIni("A", "j", "2");
    EXPECT_EQ(ScratchFolder::ReadFile(path), "[A]\nk=1\nj=2\n");
}

TEST_F(IniFileTest, EveryValueReadsBackAsWritten) {
    for (const std::string value : {"plain", "  padded  ", "\"quoted\"", "", "a=b", "\"", "C:\\My Files\\co.qbw"}) {
        file.WriteIni("A", "k", value);
        EXPECT_EQ(Read("A", "k"), value);
    }
    EXPECT_EQ(ScratchFolder::ReadFile(path), "[A]\r\nk=C:\\My Files\\co.qbw\r\n");
}

TEST_F(IniFileTest, WriteRefusesValuesThatWouldAddLinesAndLeavesTheFileAlone) {
    ScratchFolder::WriteFile(path, "[A]\r\nk=1\r\n");
    const char* bad[][2] = {{"A", "k\r\nInjected"}, {"A]", "k"}, {"A\nB", "k"}};
    for (const auto& b : bad) {
        EXPECT_THROW(file.WriteIni(b[0], b[1], "v"), RaisedError);
    }
    try {
        file.WriteIni("A", "k", "1\r\n[General]\r\nProcessPath=/etc");
        FAIL() << "a value with line breaks was written";
    } catch (const RaisedError& error) {
        EXPECT_EQ(error.Number, 5);
        EXPECT_EQ(error.Source, "IniFile::WriteIni");
    }
    EXPECT_EQ(ScratchFolder::ReadFile(path), "[A]\r\nk=1\r\n");
}

TEST_F(IniFileTest, WriteLeavesNoTemporaryFileBehind) {
    file.WriteIni("A", "k", "1");
    file.WriteIni("A", "k", "2");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(IniFileTest, WriteIntoAMissingFolderRaisesTheFailure) {
    file.SetFullFileName(folder / "nowhere/trn.ini");
    try {
        file.WriteIni("A", "k", "1");
        FAIL() << "no error raised";
    } catch (const RaisedError& error) {
        EXPECT_EQ(error.Number, ENOENT);
        EXPECT_EQ(error.Source, "IniFile::WriteIni");
    }
}

TEST_F(IniFileTest, DeleteRemovesTheKeyOrTheWholeSection) {
    ScratchFolder::WriteFile(path, "[A]\r\nk=1\r\nj=2\r\n[B]\r\nx=3\r\n[C]\r\ny=4\r\n");
    file.DeleteIni("a", "K");
    file.DeleteIniAll("b");
    file.DeleteIni("Missing", "k");
    EXPECT_EQ(ScratchFolder::ReadFile(path), "[A]\r\nj=2\r\n[C]\r\ny=4\r\n");
}

TEST_F(IniFileTest, ReadSectionListsEntriesAndLeavesTheTableForAMissingSection) {
    ScratchFolder::WriteFile(path, "[A]\r\n; note\r\nk = 1\r\nbare\r\n\r\n[B]\r\n");
    cFileIO::IniSection table;
    file.ReadINISection("a", table);
    EXPECT_EQ(table, (cFileIO::IniSection{{"k", "1"}, {"bare", ""}}));
    file.ReadINISection("B", table);
    file.ReadINISection("Missing", table);
    EXPECT_EQ(table.size(), 2u);
}

TEST_F(IniFileTest, ReadSectionOfAMissingFileRaisesNotFound) {
    cFileIO::IniSection table;
    try {
        file.ReadINISection("A", table);
        FAIL() << "no error raised";
    } catch (const RaisedError& error) {
        EXPECT_EQ(error.Number, ENOENT);
        EXPECT_EQ(error.Source, "IniFile::ReadIni");
        EXPECT_EQ(error.Description, path + " not Found");
    }
}

}  // namespace
}  // namespace tarn
