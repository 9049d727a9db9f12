#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/UserSettingsStore.h"
#include "support/ScopedEnv.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

class UserSettingsStoreTest : public ::testing::Test {
protected:
    test::ScratchFolder folder;
};

TEST_F(UserSettingsStoreTest, LivesInTheConfigFolderOfXdgConfigHomeElseHome) {
    struct Case {
        const char* ConfigHome;  // nullptr: unset
        std::string Expected;
    };
    const std::string config = folder / "config";
    const std::string home = folder / "home";
    const Case cases[] = {
        {config.c_str(), config + "/Tarn/settings.ini"},
        {nullptr, home + "/.config/Tarn/settings.ini"},
        {"", home + "/.config/Tarn/settings.ini"},
        {"relative/config", home + "/.config/Tarn/settings.ini"},
    };
    test::ScopedEnv homeEnv("HOME", home.c_str());
    test::ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
    for (const Case& c : cases) {
        configEnv.Set(c.ConfigHome);
        EXPECT_EQ(UserSettingsStore::ForApplication("Tarn").FilePath(), c.Expected)
            << (c.ConfigHome ? c.ConfigHome : "(unset)");
    }
}

TEST_F(UserSettingsStoreTest, MissingFileGivesDefaultsAndSavingCreatesFolderAndFile) {
    UserSettingsStore store(folder / "new/Tarn/settings.ini");
    EXPECT_EQ(store.GetSetting("Quickbooks", "ProductCode", "0"), "0");
    EXPECT_FALSE(fs::exists(store.FilePath())) << "reading must not create the store";

    ASSERT_TRUE(store.SaveSetting("Quickbooks", "ProductCode", "1"));
    ASSERT_TRUE(store.SaveSetting("Quickbooks", "ProductYear", "2008"));
    EXPECT_EQ(store.GetSetting("quickbooks", "productcode", "0"), "1");
    EXPECT_EQ(store.GetSetting("Quickbooks", "ProductYear", "0"), "2008");
    EXPECT_EQ(store.GetSetting("Quickbooks", "MajorVersion", "0"), "0");
}

TEST_F(UserSettingsStoreTest, SavingChangesOnlyItsOwnLine) {
    UserSettingsStore store(
        folder.Write("settings.ini", "; kept\n[Other]\nA=1\n[Quickbooks]\nProductCode=4\nMinorVersion=2\n"));
    ASSERT_TRUE(store.SaveSetting("Quickbooks", "ProductCode", "2"));
    EXPECT_EQ(folder.Read("settings.ini"), "; kept\n[Other]\nA=1\n[Quickbooks]\nProductCode=2\nMinorVersion=2\n");
}

TEST_F(UserSettingsStoreTest, SavingWhereNoFolderCanBeMadeFails) {
    folder.Write("plain-file", "x");
    UserSettingsStore store(folder / "plain-file/Tarn/settings.ini");
    EXPECT_FALSE(store.SaveSetting("Quickbooks", "ProductCode", "1"));
    EXPECT_EQ(store.GetSetting("Quickbooks", "ProductCode", "0"), "0");
}

}  // namespace
}  // namespace tarn
