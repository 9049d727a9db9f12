#include <gtest/gtest.h>

#include <sys/stat.h>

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

// UTF-16 bytes of ASCII text, with the byte-order mark.
std::string Utf16(const std::string& text, bool littleEndian) {
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : text) {
        bytes += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return bytes;
}

const std::string kSettings = "[General]\r\nProcessPath=/data/in\r\n[Communication]\r\nSocketPort=5000\r\n";

TEST_F(IniFileTest, EveryFormAnEditorSavesReadsAsTheSameSettings) {
    struct Case {
        const char* form;
        std::string bytes;
    } cases[] = {
        {"plain CR LF", kSettings},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + kSettings},
        {"lone CR line ends", "[General]\rProcessPath=/data/in\r[Communication]\rSocketPort=5000\r"},
        {"lone LF line ends", "[General]\nProcessPath=/data/in\n[Communication]\nSocketPort=5000"},
        {"UTF-16 little-endian", Utf16(kSettings, true)},
        {"UTF-16 big-endian", Utf16(kSettings, false)},
    };
    for (const Case& c : cases) {
        ScratchFolder::WriteFile(path, c.bytes);
        EXPECT_EQ(Read("General", "ProcessPath"), "/data/in") << c.form;
        EXPECT_EQ(Read("Communication", "SocketPort"), "5000") << c.form;
    }
}

TEST_F(IniFileTest, UnicodeTextOfAUtf16FileReadsAsUtf8) {
    // "[A]", "k=M\u00FC\u20AC" and a character beyond the 16-bit plane (a
    // surrogate pair), as 16-bit units.
    std::string bytes = "\xFF\xFE";
    for (unsigned unit : std::initializer_list<unsigned>{'[', 'A', ']', '\r', '\n', 'k', '=', 'M', 0xFCu, 0x20ACu, 0xD83Cu, 0xDF00u}) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    ScratchFolder::WriteFile(path, bytes);
    EXPECT_EQ(Read("A", "k"), "M\xC3\xBC\xE2\x82\xAC\xF0\x9F\x8C\x80");
}

TEST_F(IniFileTest, AChangeKeepsTheFormOfTheFile) {
    struct Case {
        const char* form;
        std::string before;
        std::string after;
    } cases[] = {
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "\xEF\xBB\xBF[A]\r\nk=2\r\n"},
        {"lone CR line ends", "[A]\rk=1\r[B]\r", "[A]\rk=2\r[B]\r"},
        {"UTF-16 little-endian", Utf16("[A]\r\nk=1\r\n", true), Utf16("[A]\r\nk=2\r\n", true)},
        {"UTF-16 big-endian", Utf16("[A]\r\nk=1\r\n", false), Utf16("[A]\r\nk=2\r\n", false)},
    };
    for (const Case& c : cases) {
        ScratchFolder::WriteFile(path, c.before);
        file.WriteIni("A", "k", "2");
        EXPECT_EQ(ScratchFolder::ReadFile(path), c.after) << c.form;
    }
    ScratchFolder::WriteFile(path, Utf16("[A]\r\n", true));
    file.WriteIni("A", "k", "M\xC3\xBC");
    EXPECT_EQ(Read("A", "k"), "M\xC3\xBC");
}

TEST_F(IniFileTest, AFileThatCannotBeSettingsIsRefusedByName) {
    const std::string fifo = folder / "fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string notText = folder / "binary.ini";
    ScratchFolder::WriteFile(notText, std::string("[A]\r\nk=1\0\0\0", 11));
    const std::string oddUtf16 = folder / "odd.ini";
    ScratchFolder::WriteFile(oddUtf16, Utf16("[A]", true) + "k");
    const std::string brokenPair = folder / "pair.ini";
    ScratchFolder::WriteFile(brokenPair, std::string("\xFF\xFE\x00\xD8k\0", 6));
    for (const std::string& refused : {fifo, std::string("/dev/zero"), folder.Path().string(), notText, oddUtf16,
                                       brokenPair}) {
        file.SetFullFileName(refused);
        try {
            std::string value;
            file.ReadINI("A", "k", value, "dflt");
            FAIL() << refused << " was read";
        } catch (const RaisedError& error) {
            EXPECT_EQ(error.Number, -1) << refused;
            EXPECT_EQ(error.Source, "IniFile::ReadIni");
            EXPECT_NE(error.Description.find(refused), std::string::npos) << error.Description;
        }
        EXPECT_THROW(file.WriteIni("A", "k", "2"), RaisedError) << refused;
    }
    EXPECT_EQ(ScratchFolder::ReadFile(notText), std::string("[A]\r\nk=1\0\0\0", 11));
}

}  // namespace
}  // namespace tarn
