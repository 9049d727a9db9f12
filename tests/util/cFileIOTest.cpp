#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "util/AppPath.h"
#include "util/cFileIO.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

using test::ScratchFolder;

class cFileIOTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    std::string path = folder / "data.txt";
    cFileIO file;

    std::string ErrorText() const {
        std::string text;
        int32_t number = 0;
        file.ReadErrorHandler(text, number);
        return text;
    }
    std::vector<std::string> Lines(const std::string& content, bool crlfOnly) {
        ScratchFolder::WriteFile(path, content);
        file.SetInputLineCRLFOnly(crlfOnly);
        std::vector<std::string> lines;
        EXPECT_TRUE(file.OpenFile(path, "R"));
        while (!file.IsEOF() && lines.size() < 10) {
            std::string line;
            file.InputLine(line);
            lines.push_back(line);
        }
        file.CloseFile();
        return lines;
    }
};

TEST_F(cFileIOTest, FullFileNameSplitsAtTheLastSeparatorAndKeepsTheFolderCase) {
    const std::string app = AppPath::Folder();
    struct Case {
        std::string given;
        std::string folder;
        std::string name;
    } cases[] = {
        {"%AppPath%\\Logs\\Comm.log", app + "/Logs/", "Comm.log"},
        {"%apppath%/History/h.txt", app + "/History/", "h.txt"},
        {"x.txt", app + "/", "x.txt"},
        {"d:/a\\b/c.txt", "d:/a/b/", "c.txt"},
        {"/Data/Process/Req1.trn", "/Data/Process/", "Req1.trn"},
        {"/top.ini", "/", "top.ini"},
    };
    for (const Case& c : cases) {
        file.SetFullFileName(c.given);
        EXPECT_EQ(file.FilePath(), c.folder) << c.given;
        EXPECT_EQ(file.FileName(), c.name) << c.given;
        EXPECT_EQ(file.FullFileName(), c.folder + c.name) << c.given;
    }
    file.SetFilePath("%APPPATH%\\Out");
    EXPECT_EQ(file.FilePath(), app + "/Out/");
    EXPECT_EQ(file.FilePathShort(), app + "/Out/");
}

TEST_F(cFileIOTest, NameWithoutExtensionAndExtension) {
    struct Case {
        const char* name;
        const char* noExt;
        const char* ext;
    } cases[] = {{"report.2024.txt", "report.2024", "txt"}, {"a.b.c", "a.b", "c"}, {".cfg", "", "cfg"}, {"plain", "plain", ""}};
    for (const Case& c : cases) {
        file.SetFullFileName(folder / c.name);
        EXPECT_EQ(file.FileNameNoExt(), c.noExt) << c.name;
        EXPECT_EQ(file.FileExt(), c.ext) << c.name;
    }
}

TEST_F(cFileIOTest, ReadModeNeedsAnExistingFileAndWriteModeCreatesOne) {
    EXPECT_FALSE(file.OpenFile(path, "R"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ErrorText().rfind("modMain.OpenFile(" + path + "):", 0), 0u) << ErrorText();
    EXPECT_EQ(file.FileSize(), -1);
    EXPECT_TRUE(file.OpenFile(path, "W"));
    EXPECT_EQ(ErrorText(), "");
    file.CloseFile();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ScratchFolder::ReadFile(path), "");
}

TEST_F(cFileIOTest, LowerCaseModeOpensForReadingOnly) {
    EXPECT_FALSE(file.OpenFile(path, "w"));
    ScratchFolder::WriteFile(path, "keep");
    ASSERT_TRUE(file.OpenFile(path, "w"));
    file.WriteData(std::string("lost"), 0);
    EXPECT_NE(ErrorText(), "");
    file.CloseFile();
    EXPECT_EQ(ScratchFolder::ReadFile(path), "keep");
}

TEST_F(cFileIOTest, WriteModeCutsAtTheCursorOnClose) {
    ScratchFolder::WriteFile(path, "0123456789");
    ASSERT_TRUE(file.OpenFile(path, "W"));
    file.WriteData(std::string("abc"), 0);
    file.CloseFile();
    EXPECT_EQ(ScratchFolder::ReadFile(path), "abc");

    ASSERT_TRUE(file.OpenFile(path, "W"));
    file.SetCursorPos(file.FileSize());
    file.PrintLine("x");
    file.CloseFile();
    EXPECT_EQ(ScratchFolder::ReadFile(path), "abcx\r\n");
}

TEST_F(cFileIOTest, AnOpenFileIsHeldExclusively) {
    ScratchFolder::WriteFile(path, "held");
    ASSERT_TRUE(file.OpenFile(path, "R"));
    cFileIO other;
    EXPECT_FALSE(other.OpenFile(path, "R"));
    std::string text;
    int32_t number = 0;
    EXPECT_TRUE(other.ReadErrorHandler(text, number));
    EXPECT_EQ(text, "modMain.OpenFile(" + path + "):The file is in use by another process");
    EXPECT_NE(number, 0);
    file.CloseFile();
    EXPECT_TRUE(other.OpenFile(path, "R"));
    EXPECT_FALSE(other.ReadErrorHandler(text, number));
    EXPECT_EQ(number, 0);
}

TEST_F(cFileIOTest, ReadingAMarkedFileSkipsTheMarkAndTheZeroBytes) {
    struct Case {
        std::string content;
        std::string format;
        std::string expected;
    } cases[] = {
        {"", "", ""},
        {"plain\xFE", "", "plain\xFE"},
        {"\xFF\xFE" "A" + std::string(1, '\0') + "B" + std::string(1, '\0'), "", "AB"},
        {"\xFF\xFE" "A" + std::string(1, '\0') + "\x0A\xFE", "X", "410AFE"},
        {"\xFF\xFE" + std::string(2, '\0') + "C", "", "C"},
    };
    for (const Case& c : cases) {
        ScratchFolder::WriteFile(path, c.content);
        ASSERT_TRUE(file.OpenFile(path, "R"));
        std::string text;
        file.ReadData(text, 0, file.FileSize(), c.format);
        EXPECT_EQ(text, c.expected);
        file.CloseFile();
        ASSERT_TRUE(file.OpenFile(path, "R"));
        if (c.format.empty()) {
            EXPECT_EQ(file.ReadAllData(), c.expected);
        }
        file.CloseFile();
    }
}

TEST_F(cFileIOTest, ReadDataCutsTheLengthAtTheEndAndMovesTheCursor) {
    ScratchFolder::WriteFile(path, "0123456789");
    ASSERT_TRUE(file.OpenFile(path, "R"));
    std::string text;
    file.ReadData(text, 7, 10);
    EXPECT_EQ(text, "789");
    EXPECT_TRUE(file.IsEOF());
    file.ReadData(text, -1, 5);
    EXPECT_EQ(text, "");
    file.ReadData(text, -5, 2);
    EXPECT_EQ(text, "01");
    file.ReadData(text, -1, 3);
    EXPECT_EQ(text, "234");
    EXPECT_EQ(file.CurrentPos(), 5);
    file.ReadData(text, -1, 0);
    EXPECT_EQ(text, "56789");
}

TEST_F(cFileIOTest, WriteDataFormats) {
    ASSERT_TRUE(file.OpenFile(path, "RW"));
    std::string record = "a\xFE" "b";
    file.WriteData(record, 0, "A");
    EXPECT_EQ(record, "a\r\nb");
    std::string hex = "41 42";
    file.WriteData(hex, -1, "X");
    EXPECT_NE(ErrorText(), "");
    file.WriteData(std::string("4a4B7"), -1, "X");
    EXPECT_EQ(ErrorText(), "");
    file.CloseFile();
    EXPECT_EQ(ScratchFolder::ReadFile(path), "a\r\nbJK\x07");
}

TEST_F(cFileIOTest, InputLineEndsLinesAtAnyLineEnd) {
    const std::string longLine(150, 'L');
    struct Case {
        std::string content;
        bool crlfOnly;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb", false, {"a", "b"}},
        {"a\nb\nc\n", false, {"a", "b", "c"}},
        {"a\rb", false, {"a", "b"}},
        {"a\nb\r\nc", false, {"a", "b", "c"}},
        {"a\nb\r\nc", true, {"a\nb", "c"}},
        {"\r\n\r\nx", false, {"", "", "x"}},
        {longLine + "\r\nnext", false, {longLine, "next"}},
        // The CR LF of this line falls across the end of the first 100-byte piece.
        {std::string(99, 'c') + "\r\nnext", false, {std::string(99, 'c'), "next"}},
        {std::string(99, 'c') + "\r\nnext", true, {std::string(99, 'c'), "next"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lines(c.content, c.crlfOnly), c.lines) << c.content.substr(0, 10);
    }
}

TEST_F(cFileIOTest, ValidateFileCreatesAMissingFileAndKeepsAnExistingOne) {
    file.ValidateFile(path);
    EXPECT_EQ(ScratchFolder::ReadFile(path), "");
    ScratchFolder::WriteFile(path, "content");
    file.ValidateFile(path);
    EXPECT_EQ(ScratchFolder::ReadFile(path), "content");
}

TEST_F(cFileIOTest, ValidateDirectoryCreatesEveryMissingFolder) {
    file.ValidateDirectory(folder.Path().string() + "\\a\\b\\c");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a/b/c"));
    file.SetFullFileName(folder / "x/y/z.txt");
    file.ValidateDirectory();
    EXPECT_TRUE(std::filesystem::is_directory(folder / "x/y"));
}

TEST_F(cFileIOTest, RenameMoveAndCopy) {
    ScratchFolder::WriteFile(path, "payload");
    file.SetFullFileName(path);
    file.SetFileExt("bak");
    EXPECT_EQ(file.FileName(), "data.bak");
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "data.bak"), "payload");

    EXPECT_TRUE(file.CopyFile(folder / "copies/new"));
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "copies/new/data.bak"), "payload");
    EXPECT_EQ(file.FullFileName(), folder / "data.bak");

    std::filesystem::create_directory(folder / "moved");
    ScratchFolder::WriteFile(folder / "moved/data.bak", "other");
    EXPECT_FALSE(file.MoveFile(folder / "moved"));
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "moved/data.bak"), "other");
    std::filesystem::remove(folder / "moved/data.bak");
    EXPECT_TRUE(file.MoveFile(folder / "moved"));
    EXPECT_EQ(file.FullFileName(), folder / "moved/data.bak");
    EXPECT_FALSE(std::filesystem::exists(folder / "data.bak"));

    ScratchFolder::WriteFile(folder / "moved/taken.txt", "taken");
    EXPECT_FALSE(file.RenameFile("taken.txt"));
    EXPECT_EQ(file.FileName(), "data.bak");
    file.DeleteFile();
    EXPECT_FALSE(std::filesystem::exists(folder / "moved/data.bak"));
}

TEST_F(cFileIOTest, RecycleModeOneMovesTheFileToTheTrash) {
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    ScratchFolder::WriteFile(path, "binned");
    file.SetFullFileName(path);
    file.Recycle(1, false);
    ScratchFolder::WriteFile(path, "binned again");
    file.Recycle(1, false);
    unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "Trash/files/data.txt"), "binned");
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "Trash/files/data.txt.2"), "binned again");
    const std::string info = ScratchFolder::ReadFile(folder / "Trash/info/data.txt.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + std::filesystem::canonical(folder.Path()).string() + "/data.txt\n", 0), 0u)
        << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);

    ScratchFolder::WriteFile(path, "gone");
    file.Recycle(0, false);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(cFileIOTest, TemporaryFilesAreMadeInTmpdir) {
    setenv("TMPDIR", folder.Path().c_str(), 1);
    ASSERT_TRUE(file.OpenTempFile("W", "", "abc"));
    unsetenv("TMPDIR");
    EXPECT_EQ(file.FilePath(), folder.Path().string() + "/");
    EXPECT_EQ(file.FileName().rfind("abc", 0), 0u);
    file.PrintLine("t");
    file.CloseFile();
    EXPECT_EQ(ScratchFolder::ReadFile(file.FullFileName()), "t\r\n");
}

TEST_F(cFileIOTest, FileDateTimeOfAMissingFileIsTheYear1601) {
    file.SetFullFileName(path);
    cFileIO::DateTime created, accessed, modified;
    file.FileDateTime(created, accessed, modified);
    const cFileIO::DateTime year1601{std::chrono::seconds(-11644473600LL)};
    EXPECT_EQ(modified, year1601);
    EXPECT_EQ(created, year1601);

    ScratchFolder::WriteFile(path, "now");
    file.FileDateTime(created, accessed, modified);
    const auto now = std::chrono::system_clock::now();
    EXPECT_LT(now - modified, std::chrono::minutes(1));
    EXPECT_LE(created, modified);
}

}  // namespace
}  // namespace tarn
