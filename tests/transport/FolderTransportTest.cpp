#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "transport/FolderTransportRig.h"
#include "transport/ResponseFile.h"
#include "util/RaisedError.h"

namespace tarn {
namespace {

using Lines = std::vector<std::string>;

class FolderTransportTest : public ::testing::Test, protected test::FolderTransportRig {
protected:
    // Readies the start and lets tmrProcess tick once: watch and initial scan.
    void Start() {
        ASSERT_TRUE(transport.PrepareStart());
        loop.RunFor(std::chrono::milliseconds(150));
    }
    std::string Drop(const std::string& name, const std::string& text) { return root.Write("Process/" + name, text); }
    std::string Response(const std::string& name) const { return root.Read("Response/" + name); }
    Lines FolderLog() const { return host.CommLogStarting("Folder Watched\t"); }
    Lines ResponseFolder() const {
        Lines names;
        for (const auto& entry : std::filesystem::directory_iterator(root.Path() / "Response"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

};

TEST_F(FolderTransportTest, StartCreatesTheFoldersAndAnswersFilesAlreadyWaiting) {
    Drop("b.trn", "<B/>");
    Drop("a.trn", "<A/>");
    Start();
    EXPECT_TRUE(fields.FolderWatching);
    EXPECT_TRUE(fields.WatchStarted);
    EXPECT_FALSE(tmrProcess.Enabled());
    EXPECT_EQ(host.Status, (Lines{"Watching Folder: " + (root / "Process")}));
    EXPECT_EQ(host.Requests, (Lines{"<A/>\r\n", "<B/>\r\n"}));
    EXPECT_EQ(Response("a.trn"), "<Rs/>\r\n");
    EXPECT_FALSE(root.Exists("Process/a.trn"));
    EXPECT_FALSE(root.Exists("Process/b.trn"));
    const std::string process = root / "Process", response = root / "Response";
    Lines expected{"Folder Watched\tChanged " + process,
                   "Folder Watched\tRead " + process + "/a.trn",
                   "Folder Watched\tWrite " + response + "/a.trn",
                   "Folder Watched\tRead " + process + "/b.trn",
                   "Folder Watched\tWrite " + response + "/b.trn",
                   // the scan's own deletions lead to one more pass
                   "Folder Watched\tChanged " + process,
                   "Folder Watched\tNo *.trn files found"};
    EXPECT_EQ(FolderLog(), expected);
    EXPECT_EQ(host.StatusFiles, (Lines{"", ""}));
}

TEST_F(FolderTransportTest, FilesDroppedTogetherAreAnsweredInNameOrderInOnePassThenTheDeletionsGiveAnEmptyPass) {
    Start();
    Drop("c.trn", "<C/>");
    Drop("A.trn", "<A/>");
    Drop("b.trn", "<B/>");
    host.CommLog.clear();
    loop.ProcessPendingEvents();
    loop.ProcessPendingEvents();
    EXPECT_EQ(host.Requests, (Lines{"<A/>\r\n", "<B/>\r\n", "<C/>\r\n"}));
    const std::string process = root / "Process", response = root / "Response";
    Lines expected{"Folder Watched\tChanged " + process,
                   "Folder Watched\tRead " + process + "/A.trn",
                   "Folder Watched\tWrite " + response + "/A.trn",
                   "Folder Watched\tRead " + process + "/b.trn",
                   "Folder Watched\tWrite " + response + "/b.trn",
                   "Folder Watched\tRead " + process + "/c.trn",
                   "Folder Watched\tWrite " + response + "/c.trn",
                   "Folder Watched\tChanged " + process,
                   "Folder Watched\tNo *.trn files found"};
    EXPECT_EQ(FolderLog(), expected);
}

TEST_F(FolderTransportTest, FilesDroppedWithinTheQuietTimeAreAnsweredInNameOrder) {
    fields.FolderQuietTime = 20;
    Start();
    Drop("C.trn", "<C/>");
    loop.RunFor(std::chrono::milliseconds(15));
    Drop("A.trn", "<A/>");
    loop.RunFor(std::chrono::milliseconds(15));
    Drop("B.trn", "<B/>");
    loop.RunFor(std::chrono::milliseconds(15));
    EXPECT_TRUE(host.Requests.empty()) << "the folder was not quiet yet";
    loop.RunFor(std::chrono::milliseconds(10));
    EXPECT_EQ(host.Requests, (Lines{"<A/>\r\n", "<B/>\r\n", "<C/>\r\n"}));
}

TEST_F(FolderTransportTest, AFolderThatIsNeverQuietIsStillServedWithinTheLimit) {
    fields.FolderQuietTime = 20;
    Start();
    size_t servedAfterMs = 0;
    for (int ms = 0; ms <= 300 && servedAfterMs == 0; ms += 10) {
        std::string name = std::to_string(1000 + ms);  // built by appending: GCC 12 warns falsely on "f" + ...
        name += ".trn";
        Drop(name, "<F/>");
        loop.RunFor(std::chrono::milliseconds(10));
        if (!host.Requests.empty()) servedAfterMs = static_cast<size_t>(ms + 10);
    }
    EXPECT_GT(servedAfterMs, 20u);
    EXPECT_LE(servedAfterMs, static_cast<size_t>(clsWatchFolder::QuietLimitMs + 10));
}

TEST_F(FolderTransportTest, AFullResponseFolderStopsTheIntakeAfterTheFirstAnswerThatCannotBeWritten) {
    // Files dropped at once: once an answer cannot be written, the others
    // of the same pass stay in the Process Folder.
    Drop("a.trn", "<A/>");
    Drop("b.trn", "<B/>");
    Drop("c.trn", "<C/>");
    host.WhileDispatching = [&](const std::string&) {
        std::filesystem::remove_all(root / "Response");
        root.Write("Response", "a file where the Response Folder was");
    };
    Start();
    host.WhileDispatching = nullptr;
    EXPECT_EQ(host.Requests, (Lines{"<A/>\r\n"}));
    EXPECT_TRUE(root.Exists("Process/b.trn"));
    EXPECT_TRUE(root.Exists("Process/c.trn"));
    const auto said = std::count_if(host.Status.begin(), host.Status.end(), [](const std::string& line) {
        return line.rfind("Unable to write the response file", 0) == 0;
    });
    loop.RunFor(std::chrono::seconds(3));
    EXPECT_EQ(said, 1);
    EXPECT_EQ(host.Requests.size(), 1u);
    std::filesystem::remove(root / "Response");
    loop.RunFor(std::chrono::milliseconds(1100));
    EXPECT_EQ(host.Requests, (Lines{"<A/>\r\n", "<B/>\r\n", "<C/>\r\n"}));
    EXPECT_EQ(ResponseFolder(), (Lines{"a.trn", "b.trn", "c.trn"}));
}

TEST_F(FolderTransportTest, AnAnswerTheStateFolderCannotKeepEitherIsHeldAndItsRequestStaysInHand) {
    Drop("a.trn", "<A/>");
    host.WhileDispatching = [&](const std::string&) {
        std::filesystem::remove_all(root / "Response");
        root.Write("Response", "a file where the Response Folder was");
        std::filesystem::remove_all(transport.StateFolder() + "/Kept");
        test::ScratchFolder::WriteFile(transport.StateFolder() + "/Kept", "a file where the kept answers go");
    };
    Start();
    host.WhileDispatching = nullptr;
    ASSERT_FALSE(host.Status.empty());
    EXPECT_NE(host.Status.back().find("the answer is held in memory"), std::string::npos) << host.Status.back();
    EXPECT_EQ(test::ScratchFolder::ReadFile(transport.StateFolder() + "/InHand/a.trn"), "<A/>")
        << "an abrupt stop now leads to its recovery";
    std::filesystem::remove(root / "Response");
    loop.RunFor(std::chrono::milliseconds(1100));
    EXPECT_EQ(Response("a.trn"), "<Rs/>\r\n");
    EXPECT_FALSE(std::filesystem::exists(transport.StateFolder() + "/InHand/a.trn"));
    EXPECT_EQ(host.Requests.size(), 1u);
}

TEST_F(FolderTransportTest, OtherFilesAreNeverReadButStillCauseAPass) {
    Start();
    host.CommLog.clear();
    Drop("a.txt", "<not a request/>");
    loop.ProcessPendingEvents();
    EXPECT_TRUE(host.Requests.empty());
    EXPECT_EQ(FolderLog(), (Lines{"Folder Watched\tChanged " + (root / "Process"), "Folder Watched\tNo *.trn files found"}));
    EXPECT_TRUE(root.Exists("Process/a.txt"));
}

TEST_F(FolderTransportTest, ResponseFormsFollowTheResult) {
    struct Case {
        const char* what;
        float result;
        std::string outXML;
        std::string file;
    };
    const Case cases[] = {
        {"answered", 0, "<QBXML><X>1</X></QBXML>", "<QBXML>\r\n   <X>1</X>\r\n</QBXML>\r\n"},
        // 0x80010105 from the back end: a failure, though its number is below 0.
        {"a number below 0 is an error", -196347, "", "ERROR -196347\r\n\r\n"},
        {"unparsable, validation off", 1024, "", "ERROR 1024\r\n\r\n"},
        {"unparsable, with report", 1024, "Reason: bad", "ERROR 1024\r\nReason: bad\r\n"},
        {"failed open", 1071, "Could not open", "ERROR 1071\r\nCould not open\r\n"},
    };
    Start();
    for (const Case& c : cases) {
        host.Replies.push_back({c.result, c.outXML});
        Drop("Q1.trn", "<Rq/>");
        loop.ProcessPendingEvents();
        EXPECT_EQ(Response("Q1.trn"), c.file) << c.what;
    }
    EXPECT_EQ(ResponseFolder(), (Lines{"Q1.trn"})) << "an older response is replaced, no temporary file is left";
}

TEST_F(FolderTransportTest, ADispatchThatRaisesAnErrorIsAnsweredInTheErrorForm) {
    // The request is gone from the folder by then: its client waits for an answer.
    Start();
    host.WhileDispatching = [](const std::string&) {
        throw RaisedError(2, "IniFile::ReadIni", "/gone/trn.ini not Found");
    };
    Drop("d.trn", "QBFILENAME:DEFAULT");
    ASSERT_NO_THROW(loop.ProcessPendingEvents());
    EXPECT_EQ(Response("d.trn"), "ERROR 2\r\n/gone/trn.ini not Found\r\n");
}

TEST_F(FolderTransportTest, RequestTextGetsItsLineEnds) {
    struct Case {
        const char* what;
        std::string file;
        std::string request;
    };
    const Case cases[] = {
        {"no final line break", "<A/>\r\n<B/>", "<A/>\r\n<B/>\r\n"},
        {"LF line ends stay, the last one too", "<A/>\n<B/>\n", "<A/>\n<B/>\n"},
        {"lone CR ends a line", "<A/>\r<B/>\r", "<A/>\r\n<B/>\r\n"},
        {"empty file", "", ""},
    };
    Start();
    for (const Case& c : cases) {
        host.Requests.clear();
        Drop("r.trn", c.file);
        loop.ProcessPendingEvents();
        ASSERT_EQ(host.Requests.size(), 1u) << c.what;
        EXPECT_EQ(host.Requests[0], c.request) << c.what;
    }
}

TEST_F(FolderTransportTest, AFileStillBeingWrittenWaitsForItsWriterToClose) {
    Start();
    int fd = open((root / "Process/slow.trn").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "<QBXML>", 7), 7);
    loop.ProcessPendingEvents();
    Drop("a.txt", "");  // another change: a pass runs while slow.trn is open
    loop.ProcessPendingEvents();
    ASSERT_EQ(write(fd, "<X/>", 4), 4);
    loop.ProcessPendingEvents();
    EXPECT_TRUE(host.Requests.empty());
    EXPECT_FALSE(host.CommLogStarting("Folder Watched\tWait for the writer to close").empty());
    ASSERT_EQ(write(fd, "</QBXML>", 8), 8);
    close(fd);
    loop.ProcessPendingEvents();
    loop.ProcessPendingEvents();
    EXPECT_EQ(host.Requests, (Lines{"<QBXML><X/></QBXML>\r\n"}));
}

TEST_F(FolderTransportTest, AFileMovedIntoTheFolderIsComplete) {
    Start();
    std::string staged = root.Write("staging/m.trn", "<M/>");
    std::filesystem::rename(staged, root / "Process/m.trn");
    loop.ProcessPendingEvents();
    EXPECT_EQ(host.Requests, (Lines{"<M/>\r\n"}));
}

TEST_F(FolderTransportTest, AFileThatVanishesBeforeItIsReadIsSkippedAndTheOthersAreAnswered) {
    Drop("a.trn", "<A/>");
    Drop("b.trn", "<B/>");
    Drop("c.trn", "<C/>");
    host.WhileDispatching = [&](const std::string& request) {
        if (request == "<A/>\r\n") std::filesystem::remove(root / "Process/b.trn");
    };
    Start();
    EXPECT_EQ(host.Requests, (Lines{"<A/>\r\n", "<C/>\r\n"}));
    EXPECT_FALSE(host.CommLogStarting("Folder Watched\tUnable to read " + (root / "Process/b.trn")).empty());
    EXPECT_EQ(Response("b.trn"), "<missing>");
}

// Marks a file immutable, so that not even root can delete it.
class Immutable {
public:
    explicit Immutable(const std::string& path) : fd_(open(path.c_str(), O_RDONLY)) { ok_ = Set(FS_IMMUTABLE_FL); }
    ~Immutable() {
        if (ok_) Set(0);
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return ok_; }

private:
    bool Set(int flag) {
        int flags = 0;
        if (fd_ < 0 || ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return false;
        flags = (flags & ~FS_IMMUTABLE_FL) | flag;
        return ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    int fd_;
    bool ok_ = false;
};

TEST_F(FolderTransportTest, AFileThatCannotBeDeletedIsNeverDispatched) {
    Drop("a.trn", "<A/>");
    std::string stuck = Drop("b.trn", "<B/>");
    Drop("c.trn", "<C/>");
    Immutable lock(stuck);
    if (!lock.ok()) GTEST_SKIP() << "the file system here cannot make a file undeletable";
    Start();
    Drop("d.trn", "<D/>");
    loop.ProcessPendingEvents();
    EXPECT_EQ(host.Requests, (Lines{"<A/>\r\n", "<C/>\r\n", "<D/>\r\n"}));
    EXPECT_GE(host.CommLogStarting("Folder Watched\tUnable to delete " + stuck).size(), 2u) << "tried on each pass";
    EXPECT_TRUE(std::filesystem::exists(stuck));
    EXPECT_EQ(Response("b.trn"), "<missing>");
}

TEST_F(FolderTransportTest, AResponseFolderThatIsTheProcessFolderIsRefused) {
    fields.ProcessPath = root / "Same";
    fields.ResponsePath = root / "Other/../Same/";
    EXPECT_FALSE(transport.PrepareStart());
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_NE(ui.Boxes[0].Text.find("it is also the Response Folder"), std::string::npos);
    EXPECT_EQ(ui.Boxes[0].Title, "Tarn Server");
    ASSERT_EQ(host.Status.size(), 1u);
    EXPECT_NE(host.Status[0].find("the Response Folder is the Process Folder"), std::string::npos);
    EXPECT_FALSE(tmrProcess.Enabled());
    EXPECT_FALSE(root.Exists("Same"));
}

TEST_F(FolderTransportTest, AResponseFolderReloadedToTheWatchedFolderServesNothingUntilItMovesAgain) {
    Start();
    // The settings re-read while the watch runs; the watch stays on its folder.
    fields.ResponsePath = root / "Process";
    const std::string request = Drop("a.trn", "<A/>");
    loop.RunFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(host.Requests.empty());
    EXPECT_EQ(root.Read("Process/a.trn"), "<A/>");
    ASSERT_FALSE(host.Status.empty());
    EXPECT_NE(host.Status.back().find("the Response Folder is the Process Folder"), std::string::npos);

    fields.ResponsePath = root / "Response";
    Drop("b.trn", "<B/>");
    loop.RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(host.Requests, (Lines{"<A/>\r\n", "<B/>\r\n"}));
    EXPECT_EQ(ResponseFolder(), (Lines{"a.trn", "b.trn"}));
}

TEST_F(FolderTransportTest, AProcessFolderDeletedWhileWatchedIsMadeAgainAndServed) {
    Start();
    std::filesystem::remove_all(root / "Process");
    loop.RunFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(std::filesystem::is_directory(root / "Process"));
    Drop("a.trn", "<A/>");
    loop.RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(host.Requests, Lines{"<A/>\r\n"});
    EXPECT_EQ(Response("a.trn"), "<Rs/>\r\n");
    EXPECT_TRUE(fields.FolderWatching);
}

TEST_F(FolderTransportTest, StopFromAHandlerDuringADispatchEndsTheWatchCleanly) {
    Drop("a.trn", "<A/>");
    Drop("b.trn", "<B/>");
    host.WhileDispatching = [&](const std::string&) { transport.Stop(); };
    Start();
    EXPECT_EQ(host.Requests, (Lines{"<A/>\r\n"}));
    EXPECT_EQ(Response("a.trn"), "<Rs/>\r\n") << "the request taken is still answered";
    EXPECT_TRUE(root.Exists("Process/b.trn")) << "the rest waits for the next start";
    EXPECT_FALSE(fields.FolderWatching);
    EXPECT_FALSE(fields.WatchStarted);
    EXPECT_EQ(oWatchFolder, nullptr);
    EXPECT_EQ(host.Status.back(), "Stop Watching Folder: " + (root / "Process"));
    Drop("c.trn", "<C/>");
    loop.RunFor(std::chrono::seconds(1));
    EXPECT_EQ(host.Requests.size(), 1u);
}

TEST_F(FolderTransportTest, AStartCalledOffBeforeItsFirstTickNeverWatches) {
    ASSERT_TRUE(transport.PrepareStart());
    transport.Stop();
    loop.RunFor(std::chrono::seconds(1));
    EXPECT_FALSE(fields.FolderWatching);
    EXPECT_EQ(oWatchFolder, nullptr);
}

TEST_F(FolderTransportTest, ReadyingTheStartAgainDuringTheInitialScanStartsNoSecondWatch) {
    Drop("a.trn", "<A/>");
    host.WhileDispatching = [&](const std::string&) { EXPECT_TRUE(transport.PrepareStart()); };
    Start();
    loop.RunFor(std::chrono::seconds(1));
    EXPECT_FALSE(tmrProcess.Enabled());
    EXPECT_EQ(host.Status, (Lines{"Watching Folder: " + (root / "Process")}));
}

TEST_F(FolderTransportTest, AChangeDuringAPassLeadsToOneMorePass) {
    Drop("a.trn", "<A/>");
    host.WhileDispatching = [&](const std::string& request) {
        if (request == "<A/>\r\n") {
            Drop("z.trn", "<Z/>");
            loop.ProcessPendingEvents();  // the change arrives while the pass runs
        }
    };
    Start();
    EXPECT_EQ(host.Requests, (Lines{"<A/>\r\n", "<Z/>\r\n"}));
}

TEST_F(FolderTransportTest, APassWaitsWhileTheOtherTransportDispatches) {
    Start();
    host.Busy = true;
    Drop("a.trn", "<A/>");
    loop.RunFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(host.Requests.empty());
    EXPECT_TRUE(root.Exists("Process/a.trn"));
    host.Busy = false;
    loop.RunFor(std::chrono::milliseconds(150));
    EXPECT_EQ(host.Requests, (Lines{"<A/>\r\n"}));
}

TEST_F(FolderTransportTest, TheResponseFileOfTheRequestBeingServedIsKnownDuringItsDispatch) {
    Drop("q7.trn", "<Q/>");
    std::string seen;
    host.WhileDispatching = [&](const std::string&) { seen = fields.CurrentResponseFile; };
    Start();
    EXPECT_EQ(seen, root / "Response/q7.trn");
    EXPECT_EQ(fields.CurrentResponseFile, "");
    EXPECT_EQ(host.Labels, (Lines{"q7.trn"}));
}

TEST_F(FolderTransportTest, TheLoadingNoticeIsTheServedRequestsResponseFileUntilTheAnswerReplacesIt) {
    Drop("q7.trn", "<Q/>");
    Drop("q8.trn", "<Q/>");
    std::string notice;
    host.WhileDispatching = [&](const std::string&) {
        if (!notice.empty()) return;
        ASSERT_TRUE(host.InHand->Reply->ClientPresent());
        host.InHand->Reply->LoadingNotice();
        notice = root.Read("Response/q7.trn");
        EXPECT_FALSE(root.Exists("Response/q8.trn")) << "only the waiting client is told";
    };
    Start();
    EXPECT_EQ(notice, "ERROR 99\r\nLoading Quickbooks\r\n");
    EXPECT_EQ(root.Read("Response/q7.trn"), "<Rs/>\r\n");
}

TEST_F(FolderTransportTest, AFolderThatCannotBeWatchedShowsTheFatalError) {
    ASSERT_TRUE(transport.PrepareStart());
    std::filesystem::remove(root / "Process");
    loop.RunFor(std::chrono::milliseconds(150));
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Text, "Fatal Error: Unable to start watching the folder: " + (root / "Process"));
    EXPECT_TRUE(fields.FolderWatching);
    EXPECT_TRUE(fields.WatchStarted);
    transport.Stop();
    EXPECT_FALSE(fields.FolderWatching);
}

TEST_F(FolderTransportTest, ADeletedResponseFolderIsMadeAgainAndALongNameIsAnswered) {
    Start();
    std::filesystem::remove_all(root / "Response");
    const std::string longName = std::string(250, 'n') + ".trn";
    Drop(longName, "<L/>");
    loop.ProcessPendingEvents();
    EXPECT_EQ(host.Requests.size(), 1u);
    EXPECT_EQ(Response(longName), "<Rs/>\r\n");
    EXPECT_EQ(ResponseFolder(), (Lines{longName}));
}

TEST_F(FolderTransportTest, ARequestWhoseAnswerCannotBeWrittenWaitsAndIsSaidOnce) {
    root.Write("blocker", "a file where the Response Folder should be made");
    fields.ResponsePath = root / "blocker/Response";
    Start();
    Drop("held.trn", "<H/>");
    loop.ProcessPendingEvents();
    loop.RunFor(std::chrono::milliseconds(3500));  // passes tried again meanwhile
    EXPECT_TRUE(host.Requests.empty());
    EXPECT_TRUE(root.Exists("Process/held.trn"));
    const auto said = std::count_if(host.Status.begin(), host.Status.end(), [](const std::string& line) {
        return line.find("cannot be written") != std::string::npos;
    });
    EXPECT_EQ(said, 1);
    std::filesystem::remove(root / "blocker");
    loop.RunFor(std::chrono::milliseconds(1100));
    EXPECT_EQ(host.Requests, (Lines{"<H/>\r\n"}));
    EXPECT_EQ(root.Read("blocker/Response/held.trn"), "<Rs/>\r\n");
    EXPECT_FALSE(root.Exists("Process/held.trn"));
}

TEST_F(FolderTransportTest, AnAnswerThatCannotBeWrittenAfterTheWorkIsKeptAndWrittenLater) {
    Start();
    host.WhileDispatching = [&](const std::string&) {
        std::filesystem::remove_all(root / "Response");
        root.Write("Response", "a file where the Response Folder was");
    };
    Drop("first.trn", "<F/>");
    loop.ProcessPendingEvents();
    host.WhileDispatching = nullptr;
    EXPECT_EQ(host.Status.back(), "Unable to write the response file " + (root / "Response/first.trn") +
                                      " (Not a directory): the answer is kept in " + transport.StateFolder() +
                                      " and written once the Response Folder takes it; no request file is taken"
                                      " until then");
    EXPECT_EQ(test::ScratchFolder::ReadFile(transport.StateFolder() + "/Kept/first.trn"), "<Rs/>\r\n")
        << "kept on disk, not in memory only";
    EXPECT_FALSE(std::filesystem::exists(transport.StateFolder() + "/InHand/first.trn"));
    EXPECT_EQ(fields.FolderAnswerWaiting, root / "Response/first.trn");
    Drop("second.trn", "<S/>");
    loop.RunFor(std::chrono::milliseconds(2500));
    EXPECT_EQ(host.Requests, (Lines{"<F/>\r\n"})) << "a request was taken while an answer waits";
    std::filesystem::remove(root / "Response");
    loop.RunFor(std::chrono::milliseconds(1100));
    EXPECT_EQ(Response("first.trn"), "<Rs/>\r\n");
    EXPECT_EQ(Response("second.trn"), "<Rs/>\r\n");
    EXPECT_EQ(host.Requests, (Lines{"<F/>\r\n", "<S/>\r\n"}));
    EXPECT_FALSE(std::filesystem::exists(transport.StateFolder() + "/Kept/first.trn"));
    EXPECT_EQ(fields.FolderAnswerWaiting, "");
}

TEST_F(FolderTransportTest, ARequestFileAboveTheLimitIsRemovedUnreadAndAnsweredInTheErrorForm) {
    fields.MaxRequestSize = 100;
    Start();
    Drop("big.trn", std::string(101, 'x'));
    Drop("fits.trn", std::string(100, 'y'));
    loop.ProcessPendingEvents();
    EXPECT_EQ(host.Requests, (Lines{std::string(100, 'y') + "\r\n"}));
    EXPECT_EQ(Response("big.trn"), "ERROR 7\r\nRequest larger than 100 bytes\r\n");
    EXPECT_FALSE(root.Exists("Process/big.trn"));
    EXPECT_EQ(host.Status.back().rfind("Request larger than 100 bytes: " + (root / "Process/big.trn"), 0), 0u)
        << host.Status.back();
}

TEST(ResponseFileTest, TheLoadingNoticeIsTheTwoLineErrorForm) {
    test::ScratchFolder folder;
    EXPECT_TRUE(ResponseFile(folder / "r.trn").WriteError("99", "Loading Quickbooks"));
    EXPECT_EQ(folder.Read("r.trn"), "ERROR 99\r\nLoading Quickbooks\r\n");
    EXPECT_FALSE(ResponseFile(folder / "none/r.trn").WriteError("99", "Loading Quickbooks"));
}

}  // namespace
}  // namespace tarn
