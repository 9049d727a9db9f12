#include <gtest/gtest.h>

#include <filesystem>

#include "qbsim/CompanyFile.h"
#include "qbsim/StorageError.h"
#include "support/ScratchFolder.h"

namespace tarn::test {
namespace {

TEST(CompanyFileTest, CreateNeverReplacesAFileAndLeavesNothingWhenItFails) {
    ScratchFolder folder;
    folder.Write("Taken.QBW", "keep me");
    EXPECT_THROW(CompanyFile::Create(folder / "Taken.QBW", "X"), StorageError);
    EXPECT_EQ(folder.Read("Taken.QBW"), "keep me");

    EXPECT_THROW(CompanyFile::Create(folder / "Broken.QBW", "X",
                                     [](CompanyFile&) { throw StorageError("disk full"); }),
                 StorageError);
    EXPECT_FALSE(folder.Exists("Broken.QBW"));
    EXPECT_FALSE(folder.Exists("Broken.QBW-wal"));
    EXPECT_FALSE(folder.Exists("Broken.QBW-shm"));
}

TEST(CompanyFileTest, KnowsItselfByAnyPathAndLeavesNoCompanionFilesWhenClosed) {
    ScratchFolder folder;
    const std::string path = folder / "Acme.QBW";
    {
        auto file = CompanyFile::Create(path, "Acme Ltd");
        std::filesystem::create_symlink(path, folder / "Link.QBW");
        EXPECT_TRUE(file->IsSameFile(folder / "Link.QBW"));
        EXPECT_TRUE(file->IsSameFile(folder.Path().string() + "/./Acme.QBW"));
        EXPECT_FALSE(file->IsSameFile(folder / "Other.QBW"));
    }
    auto reopened = CompanyFile::Open(folder / "Link.QBW");
    EXPECT_EQ(reopened->Meta("CompanyName"), "Acme Ltd");
    reopened.reset();
    EXPECT_FALSE(folder.Exists("Acme.QBW-wal"));
    EXPECT_FALSE(folder.Exists("Acme.QBW-shm"));
}

}  // namespace
}  // namespace tarn::test
