#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "support/ScratchFolder.h"
#include "transport/RequestFile.h"
#include "transport/ResponseFile.h"
#include "util/RaisedError.h"

namespace tarn {
namespace {

const std::string FM(1, static_cast<char>(254));

class FolderFilesTest : public ::testing::Test {
protected:
    test::ScratchFolder folder;
};

TEST_F(FolderFilesTest, WriteErrorFileWritesTwoLinesOverOlderContent) {
    folder.Write("e.trn", std::string(200, 'x'));
    ResponseFile(folder / "e.trn").WriteError("99", "Loading Quickbooks");
    EXPECT_EQ(folder.Read("e.trn"), "ERROR 99\r\nLoading Quickbooks\r\n");
}

TEST_F(FolderFilesTest, WriteErrorFileReplacesALinkInsteadOfWritingThroughIt) {
    // A client may put a link in the response folder where its answer goes;
    // the file it points to must stay as it is.
    const std::string victim = folder.Write("victim.ini", "[General]\r\n");
    std::filesystem::create_symlink(victim, folder / "e.trn");
    EXPECT_TRUE(ResponseFile(folder / "e.trn").WriteError("99", "Loading Quickbooks"));
    EXPECT_EQ(folder.Read("victim.ini"), "[General]\r\n");
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "e.trn"));
    EXPECT_EQ(folder.Read("e.trn"), "ERROR 99\r\nLoading Quickbooks\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2) << "no temporary file is left";
}

TEST_F(FolderFilesTest, WriteErrorFileIntoMissingFolderWritesNothing) {
    EXPECT_FALSE(ResponseFile(folder / "missing/e.trn").WriteError("99", "Loading Quickbooks"));
    EXPECT_FALSE(folder.Exists("missing"));
}

// A request is taken only once its answer's hidden file is open; the
// answer then goes into that file, and one never written leaves nothing.
TEST_F(FolderFilesTest, APreparedResponseFileTakesTheAnswerAndOneNeverWrittenLeavesNothing) {
    const auto entries = [&] { return std::distance(std::filesystem::directory_iterator(folder.Path()), {}); };
    {
        ResponseFile unused(folder / "u.trn");
        ASSERT_TRUE(unused.Prepare());
        EXPECT_EQ(entries(), 1) << "the hidden file is made before the answer";
    }
    EXPECT_EQ(entries(), 0);
    ResponseFile file(folder / "r.trn");
    ASSERT_TRUE(file.Prepare());
    EXPECT_FALSE(folder.Exists("r.trn"));
    EXPECT_TRUE(file.WriteError("7", "Request larger than 100 bytes"));
    EXPECT_EQ(folder.Read("r.trn"), "ERROR 7\r\nRequest larger than 100 bytes\r\n");
    EXPECT_EQ(entries(), 1) << "no temporary file is left";
    EXPECT_FALSE(ResponseFile(folder / "missing/r.trn").Prepare());
}

TEST_F(FolderFilesTest, ReadTextFileEndsEveryLine) {
    const struct {
        std::string content;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"a\nb", "a\nb\r\n"},
        // An item written with LF line ends stays as it is.
        {"a\nb\n", "a\nb\n"},
        {"a\r\nb\n", "a\r\nb\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\rb", "a\r\nb\r\n"},
        {"a\r\n\r\n", "a\r\n\r\n"},
        {"x" + FM + "y", "x" + FM + "y\r\n"},
    };
    for (const auto& c : cases) {
        std::string text = "stale";
        RequestFile::ReadTextFile(folder.Write("in.trn", c.content), text);
        EXPECT_EQ(text, c.expected) << c.content;
    }
}

TEST_F(FolderFilesTest, ReadTextFileOfMissingFileThrows) {
    std::string text;
    EXPECT_THROW(RequestFile::ReadTextFile(folder / "none.trn", text), RaisedError);
}

}  // namespace
}  // namespace tarn
