// The folder transport after an abrupt stop (SIGKILL, a machine failure):
// what the State Folder and the Response Folder hold at the next start, and
// what becomes of it. The states are set up as the transport leaves them at
// each step of serving a request.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "transport/FolderTransportRig.h"

namespace tarn {
namespace {

using Lines = std::vector<std::string>;

class FolderRecoveryTest : public ::testing::Test, protected test::FolderTransportRig {
protected:
    void Start() {
        ASSERT_TRUE(transport.PrepareStart());
        loop.RunFor(std::chrono::milliseconds(150));
    }
    std::string Response(const std::string& name) const { return root.Read("Response/" + name); }
    // A file of the process folder's journal, as a stop left it.
    std::string WriteState(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = transport.StateFolder() + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        test::ScratchFolder::WriteFile(path, bytes);
        return path;
    }
    bool InState(const std::string& name) const { return std::filesystem::exists(transport.StateFolder() + "/" + name); }
    Lines State(const std::string& stage) const { return Entries(transport.StateFolder() + "/" + stage); }
    Lines Folder(const std::string& name) const { return Entries(root.Path() / name); }
    static Lines Entries(const std::filesystem::path& folder) {
        Lines names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The hidden file a process that has ended left for `name` in the Response Folder.
    std::string Leftover(const std::string& name, const std::string& bytes) {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0);
        return root.Write("Response/." + name + ".tmp-" + std::to_string(child) + "-0", bytes);
    }
};

TEST_F(FolderRecoveryTest, ARequestLeftInHandIsAnsweredThroughTheBackEndOnceAndLeavesTheStateFolder) {
    WriteState("InHand/add.trn", "<Add/>");
    Start();
    EXPECT_EQ(host.Requests, (Lines{"<Add/>\r\n"}));
    EXPECT_EQ(host.InHandAtStop, (std::vector<bool>{true})) << "the back end is asked what became of it";
    EXPECT_EQ(Response("add.trn"), "<Rs/>\r\n");
    EXPECT_EQ(State("InHand"), Lines{});
    EXPECT_NE(std::find(host.Status.begin(), host.Status.end(), "Answering add.trn, in hand when the gateway last stopped"),
              host.Status.end());
    loop.RunFor(std::chrono::seconds(2));
    EXPECT_EQ(host.Requests.size(), 1u) << "never twice";
}

TEST_F(FolderRecoveryTest, AnInterruptedCopyAcrossFileSystemsIsServedOnceAndNeverAskedAbout) {
    struct Case {
        const char* what;
        bool originalStays;
    };
    for (const Case c : {Case{"stopped before the original was deleted", true},
                         Case{"stopped after the original was deleted", false}}) {
        test::FolderTransportRig rig;
        const std::filesystem::path taking = rig.transport.StateFolder() + "/Taking/q.trn";
        std::filesystem::create_directories(taking.parent_path());
        test::ScratchFolder::WriteFile(taking, "<Q/>");
        if (c.originalStays) rig.root.Write("Process/q.trn", "<Q/>");
        ASSERT_TRUE(rig.transport.PrepareStart());
        rig.loop.RunFor(std::chrono::milliseconds(150));
        EXPECT_EQ(rig.host.Requests, (Lines{"<Q/>\r\n"})) << c.what;
        EXPECT_EQ(rig.host.InHandAtStop, (std::vector<bool>{false})) << c.what << ": it was never dispatched";
        EXPECT_EQ(rig.root.Read("Response/q.trn"), "<Rs/>\r\n") << c.what;
        EXPECT_FALSE(rig.root.Exists("Process/q.trn")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(taking)) << c.what;
    }
}

TEST_F(FolderRecoveryTest, AnAnswerCompleteInItsHiddenFileIsRenamedIntoPlaceAndNotAnsweredAgain) {
    WriteState("Answering/done.trn", "<Done/>");
    Leftover("done.trn", "the answer\r\n");
    Start();
    EXPECT_TRUE(host.Requests.empty());
    EXPECT_EQ(Response("done.trn"), "the answer\r\n");
    EXPECT_EQ(Folder("Response"), Lines{"done.trn"});
    EXPECT_EQ(State("Answering"), Lines{});
}

TEST_F(FolderRecoveryTest, AnAnswerAlreadyRenamedIntoPlaceIsNotWrittenAgain) {
    // The client may have read and deleted it already.
    WriteState("Answering/read.trn", "<Read/>");
    Start();
    EXPECT_TRUE(host.Requests.empty());
    EXPECT_EQ(Folder("Response"), Lines{});
    EXPECT_EQ(State("Answering"), Lines{});
}

TEST_F(FolderRecoveryTest, AKeptAnswerIsWrittenInsteadOfItsRequestRunningAgain) {
    WriteState("Kept/k.trn", "kept answer\r\n");
    WriteState("InHand/k.trn", "<K/>");  // stopped before the request was let go
    Start();
    EXPECT_TRUE(host.Requests.empty());
    EXPECT_EQ(Response("k.trn"), "kept answer\r\n");
    EXPECT_EQ(State("Kept"), Lines{});
    EXPECT_EQ(State("InHand"), Lines{});
}

TEST_F(FolderRecoveryTest, UnfinishedFilesOfEndedProcessesAreRemovedAndOthersKept) {
    Leftover("half.trn", "<QBXML>\r\n<Cus");
    const std::string live = root.Write("Response/.live.trn.tmp-1-0", "pid 1 still runs");
    root.Write("Response/.notours.tmp-x", "not a name of ours");
    Start();
    EXPECT_EQ(Folder("Response"), (Lines{".live.trn.tmp-1-0", ".notours.tmp-x"}));
    EXPECT_NE(std::find(host.Status.begin(), host.Status.end(), "1 unfinished files of the last stop removed"),
              host.Status.end());
}

TEST_F(FolderRecoveryTest, ARequestServedNormallyLeavesNothingInTheStateFolder) {
    root.Write("Process/a.trn", "<A/>");
    std::string inHandDuringDispatch;
    host.WhileDispatching = [&](const std::string&) { inHandDuringDispatch = test::ScratchFolder::ReadFile(transport.StateFolder() + "/InHand/a.trn"); };
    Start();
    EXPECT_EQ(inHandDuringDispatch, "<A/>") << "kept in hand while it is dispatched";
    for (const char* stage : {"Taking", "InHand", "Kept", "Answering"}) EXPECT_EQ(State(stage), Lines{}) << stage;
    EXPECT_EQ(host.InHandAtStop, (std::vector<bool>{false}));
}

TEST_F(FolderRecoveryTest, AStateFolderOnAnotherFileSystemTakesTheRequestByACopyBeforeTheDelete) {
    char pattern[] = "/dev/shm/tarn-state-XXXXXX";
    struct stat process {}, shm {};
    if (stat("/dev/shm", &shm) != 0 || stat(root.Path().c_str(), &process) != 0 || process.st_dev == shm.st_dev ||
        mkdtemp(pattern) == nullptr)
        GTEST_SKIP() << "no second file system at /dev/shm";
    fields.StatePath = pattern;
    root.Write("Process/x.trn", "<X/>");
    std::string inHand;
    bool original = true;
    host.WhileDispatching = [&](const std::string&) {
        inHand = test::ScratchFolder::ReadFile(transport.StateFolder() + "/InHand/x.trn");
        original = root.Exists("Process/x.trn");
    };
    Start();
    EXPECT_EQ(inHand, "<X/>");
    EXPECT_FALSE(original) << "deleted before the dispatch";
    EXPECT_EQ(Response("x.trn"), "<Rs/>\r\n");
    EXPECT_FALSE(InState("InHand/x.trn"));
    EXPECT_FALSE(InState("Taking/x.trn"));
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace tarn
