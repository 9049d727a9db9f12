#include "app/HistoryPruner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFields.h"
#include "platform/EventLoop.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

constexpr auto kDay = hours(24);

class HistoryPrunerTest : public ::testing::Test {
protected:
    HistoryPrunerTest() {
        fields.HistPath = folder / "History";
        fs::create_directories(fields.HistPath);
    }

    // A file in the history folder last written `age` before the clock's now.
    void WriteAged(const std::string& name, std::chrono::system_clock::duration age) {
        const std::string path = folder.Write("History/" + name, "record");
        const auto written = clock.Now() - age;
        fs::last_write_time(path, std::chrono::file_clock::from_sys(written));
    }
    bool Kept(const std::string& name) const { return folder.Exists("History/" + name); }

    test::ScratchFolder folder;
    ManualClock clock{std::chrono::system_clock::now()};
    EventLoop loop{clock};
    MainFields fields;
    HistoryPruner pruner{fields, loop};
};

TEST_F(HistoryPrunerTest, ZeroDaysKeepsEveryFile) {
    WriteAged("1201002007103512AM.txt", kDay * 5000);
    fields.HistoryKeepDays = 0;
    pruner.SettingsLoaded();
    EXPECT_EQ(pruner.Prune(), 0);
    EXPECT_TRUE(Kept("1201002007103512AM.txt"));
}

TEST_F(HistoryPrunerTest, RemovesOnlyHistoryFilesOlderThanTheKeptDays) {
    fields.HistoryKeepDays = 7;
    const struct {
        const char* name;
        std::chrono::system_clock::duration age;
        bool kept;
    } cases[] = {
        {"1201002007103512AM.txt", kDay * 8, false},
        {"1201002007103512PM-2.txt", kDay * 8, false},
        {"12180020261040PM.txt", kDay * 7 - hours(1), true},   // younger than the limit
        {"Comm.log", kDay * 30, true},                          // not a history record
        {"notes.txt", kDay * 30, true},
        {"1201002007103512AM.txt.bak", kDay * 30, true},
        {"1201002007103512.txt", kDay * 30, true},
    };
    for (const auto& c : cases) WriteAged(c.name, c.age);
    fs::create_directories(fields.HistPath + "/1201002007103512AM.txt.d");
    EXPECT_EQ(pruner.Prune(), 2);
    for (const auto& c : cases) EXPECT_EQ(Kept(c.name), c.kept) << c.name;
}

TEST_F(HistoryPrunerTest, TheHourlyPassRemovesFilesAsTheClockMovesOn) {
    fields.HistoryKeepDays = 2;
    WriteAged("1201002007103512AM.txt", kDay * 2 - hours(3));
    WriteAged("1201002007103513AM.txt", hours(1));
    pruner.SettingsLoaded();
    EXPECT_TRUE(Kept("1201002007103512AM.txt"));

    // The clock moves on; each hour's pass removes what has become too old.
    loop.RunFor(hours(2));
    EXPECT_TRUE(Kept("1201002007103512AM.txt"));
    loop.RunFor(hours(2));
    EXPECT_FALSE(Kept("1201002007103512AM.txt"));
    EXPECT_TRUE(Kept("1201002007103513AM.txt"));
    loop.RunFor(kDay * 2);
    EXPECT_FALSE(Kept("1201002007103513AM.txt"));
}

TEST_F(HistoryPrunerTest, SettingTheDaysBackToZeroStopsThePasses) {
    fields.HistoryKeepDays = 1;
    pruner.SettingsLoaded();
    fields.HistoryKeepDays = 0;
    pruner.SettingsLoaded();
    WriteAged("1201002007103512AM.txt", kDay * 3);
    loop.RunFor(hours(5));
    EXPECT_TRUE(Kept("1201002007103512AM.txt"));
}

TEST_F(HistoryPrunerTest, AMissingHistoryFolderIsNoError) {
    fields.HistoryKeepDays = 1;
    fields.HistPath = folder / "Nowhere";
    EXPECT_EQ(pruner.Prune(), 0);
    EXPECT_FALSE(folder.Exists("Nowhere"));
}

}  // namespace
}  // namespace tarn
