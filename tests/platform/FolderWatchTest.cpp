#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/FolderWatch.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

using Kind = FolderChange::Kind;

class FolderWatchTest : public ::testing::Test {
protected:
    void StartWatch() {
        ASSERT_TRUE(watch.Start(folder.Path().string(), [this](const std::vector<FolderChange>& changes) {
            ++deliveries;
            seen.insert(seen.end(), changes.begin(), changes.end());
        })) << watch.LastError();
    }
    bool Saw(Kind kind, const std::string& name) const {
        for (const FolderChange& change : seen)
            if (change.What == kind && change.Name == name) return true;
        return false;
    }

    test::ScratchFolder folder;
    ManualClock clock;
    EventLoop loop{clock};
    FolderWatch watch{loop};
    std::vector<FolderChange> seen;
    int deliveries = 0;
};

TEST_F(FolderWatchTest, ReportsEachKindOfChangeInTheFolder) {
    StartWatch();
    struct Case {
        const char* what;
        std::function<void()> act;
        Kind kind;
        const char* name;
    };
    const std::string dir = folder.Path().string();
    const Case cases[] = {
        {"create and close", [&] { folder.Write("a.trn", "x"); }, Kind::Created, "a.trn"},
        {"write", [&] { folder.Write("a.trn", "more"); }, Kind::Written, "a.trn"},
        {"close after write", [&] { folder.Write("a.trn", "again"); }, Kind::ClosedAfterWrite, "a.trn"},
        {"attributes", [&] { std::filesystem::permissions(dir + "/a.trn", std::filesystem::perms::owner_read); },
         Kind::Attributes, "a.trn"},
        {"rename, old name", [&] { std::filesystem::rename(dir + "/a.trn", dir + "/b.trn"); }, Kind::MovedOut,
         "a.trn"},
        {"rename, new name", [&] { std::filesystem::rename(dir + "/b.trn", dir + "/c.trn"); }, Kind::MovedIn,
         "c.trn"},
        {"delete", [&] { std::filesystem::remove(dir + "/c.trn"); }, Kind::Deleted, "c.trn"},
    };
    for (const Case& c : cases) {
        seen.clear();
        c.act();
        loop.ProcessPendingEvents();
        EXPECT_TRUE(Saw(c.kind, c.name)) << c.what;
    }
}

TEST_F(FolderWatchTest, AFileMovedInFromOutsideIsReportedMovedIn) {
    test::ScratchFolder elsewhere;
    std::string source = elsewhere.Write("r.tmp", "request");
    StartWatch();
    std::filesystem::rename(source, folder / "r.trn");
    loop.ProcessPendingEvents();
    EXPECT_TRUE(Saw(Kind::MovedIn, "r.trn"));
    EXPECT_FALSE(Saw(Kind::Created, "r.trn"));
}

TEST_F(FolderWatchTest, ChangesInSubfoldersAreNotReported) {
    std::filesystem::create_directory(folder.Path() / "sub");
    StartWatch();
    folder.Write("sub/deep.trn", "x");
    loop.ProcessPendingEvents();
    EXPECT_EQ(deliveries, 0);
}

TEST_F(FolderWatchTest, AnOpenWriterIsSeenCreatedButNotClosedUntilItCloses) {
    StartWatch();
    int fd = open((folder / "slow.trn").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "<QBXML>", 7), 7);
    loop.ProcessPendingEvents();
    EXPECT_TRUE(Saw(Kind::Created, "slow.trn"));
    EXPECT_FALSE(Saw(Kind::ClosedAfterWrite, "slow.trn"));
    close(fd);
    loop.ProcessPendingEvents();
    EXPECT_TRUE(Saw(Kind::ClosedAfterWrite, "slow.trn"));
}

TEST_F(FolderWatchTest, ChangesQueuedTogetherArriveInOneDeliveryInOrder) {
    StartWatch();
    folder.Write("1.trn", "a");
    folder.Write("2.trn", "b");
    loop.ProcessPendingEvents();
    EXPECT_EQ(deliveries, 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().Name, "1.trn");
    EXPECT_EQ(seen.back().Name, "2.trn");
}

TEST_F(FolderWatchTest, DeliverPendingHandsOverWithoutTheLoop) {
    StartWatch();
    folder.Write("now.trn", "a");
    watch.DeliverPending();
    EXPECT_TRUE(Saw(Kind::ClosedAfterWrite, "now.trn"));
    loop.ProcessPendingEvents();
    EXPECT_EQ(deliveries, 1);
}

TEST_F(FolderWatchTest, AMissingFolderCannotBeWatchedAndSaysWhy) {
    EXPECT_FALSE(watch.Start(folder / "none", [](const std::vector<FolderChange>&) {}));
    EXPECT_FALSE(watch.Watching());
    EXPECT_FALSE(watch.LastError().empty());
}

TEST_F(FolderWatchTest, StoppedWatchReportsNothingMore) {
    StartWatch();
    watch.Stop();
    watch.Stop();
    folder.Write("late.trn", "a");
    loop.ProcessPendingEvents();
    EXPECT_EQ(deliveries, 0);
}

TEST_F(FolderWatchTest, HandlerMayDestroyTheWatch) {
    auto owned = std::make_unique<FolderWatch>(loop);
    int calls = 0;
    ASSERT_TRUE(owned->Start(folder.Path().string(), [&](const std::vector<FolderChange>&) {
        ++calls;
        owned.reset();
    }));
    folder.Write("x.trn", "a");
    loop.ProcessPendingEvents();
    folder.Write("y.trn", "a");
    loop.ProcessPendingEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(owned, nullptr);
}

TEST_F(FolderWatchTest, DeletingTheFolderEndsTheWatch) {
    test::ScratchFolder parent;
    std::filesystem::create_directory(parent.Path() / "w");
    ASSERT_TRUE(watch.Start(parent / "w", [this](const std::vector<FolderChange>& changes) {
        seen.insert(seen.end(), changes.begin(), changes.end());
    }));
    std::filesystem::remove(parent.Path() / "w");
    loop.ProcessPendingEvents();
    EXPECT_TRUE(Saw(Kind::WatchEnded, ""));
    EXPECT_FALSE(watch.Watching());
}

}  // namespace
}  // namespace tarn
