#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/UserSettingsStore.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object, then puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(saved_ ? saved_->c_str() : nullptr); }
    void Set(const char* value) {
        if (value) ::setenv(name_, value, 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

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
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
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
