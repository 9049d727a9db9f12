#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileList.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

using Names = std::vector<std::string>;

TEST(FileListTest, ListsMatchingFilesSortedWithoutRegardToCase) {
    test::ScratchFolder folder;
    for (const char* name : {"b.trn", "A.TRN", "c.Trn", "a.txt", ".hidden.trn", "d.trn.tmp", "B2.trn"})
        folder.Write(name, "x");
    std::filesystem::create_directory(folder.Path() / "dir.trn");
    FileList list;
    list.SetPath(folder.Path().string());
    list.SetPattern("*.trn");
    list.Refresh();
    EXPECT_EQ(list.Names(), (Names{"A.TRN", "b.trn", "B2.trn", "c.Trn"}));
}

TEST(FileListTest, LinksAreNotListedWhereverTheyPoint) {
    // A link would let whoever writes into the folder have a file outside it
    // read (and sent on) in its place.
    test::ScratchFolder folder;
    std::filesystem::create_directory(folder.Path() / "in");
    folder.Write("outside.trn", "secret");
    folder.Write("in/real.trn", "x");
    std::filesystem::create_symlink(folder.Path() / "outside.trn", folder.Path() / "in/out.trn");
    std::filesystem::create_symlink("real.trn", folder.Path() / "in/same.trn");
    FileList list;
    list.SetPath((folder.Path() / "in").string());
    list.SetPattern("*.trn");
    list.Refresh();
    EXPECT_EQ(list.Names(), (Names{"real.trn"}));
}

TEST(FileListTest, ListingChangesOnlyOnRefresh) {
    test::ScratchFolder folder;
    FileList list;
    list.SetPath(folder.Path().string());
    list.SetPattern("*.trn");
    list.Refresh();
    folder.Write("q.trn", "x");
    EXPECT_TRUE(list.Names().empty());
    list.Refresh();
    EXPECT_EQ(list.Names(), (Names{"q.trn"}));
}

TEST(FileListTest, AMissingFolderListsNothing) {
    test::ScratchFolder folder;
    folder.Write("q.trn", "x");
    FileList list;
    list.SetPath(folder.Path().string());
    list.SetPattern("*.trn");
    list.Refresh();
    list.SetPath(folder / "gone");
    list.Refresh();
    EXPECT_TRUE(list.Names().empty());
}

}  // namespace
}  // namespace tarn
