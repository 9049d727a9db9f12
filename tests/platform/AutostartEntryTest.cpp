#include "platform/AutostartEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/ScopedEnv.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

using test::ScopedEnv;
using test::ScratchFolder;

TEST(AutostartEntryTest, SwitchingOnWritesTheEntryAndOffRemovesIt) {
    ScratchFolder scratch;
    AutostartEntry entry(scratch / "config/autostart", "/opt/tarn/bin/tarn-desktop");
    std::string error;
    EXPECT_FALSE(entry.Enabled());
    EXPECT_TRUE(entry.SetEnabled(false, error)) << error;  // off while off: nothing to do

    ASSERT_TRUE(entry.SetEnabled(true, error)) << error;
    EXPECT_TRUE(entry.Enabled());
    const std::string text = scratch.Read("config/autostart/tarn-desktop.desktop");
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nExec=\"/opt/tarn/bin/tarn-desktop\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    // Only the entry is left in the folder: no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch / "config/autostart"),
                            std::filesystem::directory_iterator()),
              1);

    ASSERT_TRUE(entry.SetEnabled(false, error)) << error;
    EXPECT_FALSE(entry.Enabled());
    EXPECT_FALSE(scratch.Exists("config/autostart/tarn-desktop.desktop"));
}

TEST(AutostartEntryTest, AnEntryHiddenByTheUserCountsAsOff) {
    ScratchFolder scratch;
    scratch.Write("autostart/tarn-desktop.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
    EXPECT_FALSE(AutostartEntry(scratch / "autostart", "/usr/bin/tarn-desktop").Enabled());
}

TEST(AutostartEntryTest, AProgramPathWithSpecialCharactersIsQuotedForTheExecKey) {
    AutostartEntry entry("/unused", "/home/ann/my \"tarn\" $dir/tarn-desktop");
    EXPECT_NE(entry.Content().find("\nExec=\"/home/ann/my \\\\\"tarn\\\\\" \\\\$dir/tarn-desktop\"\n"),
              std::string::npos)
        << entry.Content();
}

TEST(AutostartEntryTest, AFolderThatCannotBeMadeIsReportedWithTheReason) {
    ScratchFolder scratch;
    scratch.Write("config", "a file where the folder should be");
    AutostartEntry entry(scratch / "config/autostart", "/usr/bin/tarn-desktop");
    std::string error;
    EXPECT_FALSE(entry.SetEnabled(true, error));
    EXPECT_NE(error.find(scratch / "config/autostart"), std::string::npos) << error;
    EXPECT_FALSE(entry.Enabled());
}

TEST(AutostartEntryTest, TheUsersFolderFollowsXdgConfigHome) {
    ScopedEnv home("HOME", "/home/ann");
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(AutostartEntry::ForCurrentUser().Path(), "/home/ann/.config/autostart/tarn-desktop.desktop");
    config.Set("/etc/ann");
    EXPECT_EQ(AutostartEntry::ForCurrentUser().Path(), "/etc/ann/autostart/tarn-desktop.desktop");
}

}  // namespace
}  // namespace tarn
