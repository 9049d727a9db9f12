#include "app/StatusLog.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <ctime>

#include "platform/DateTimeText.h"
#include "app/HistoryFiles.h"
#include "app/PipelineFixture.h"

namespace tarn {
namespace {

class StatusLogTest : public test::PipelineFixture {
protected:
    std::string Stamp() const { return DateTimeText(clock.Now()); }
    std::string CommLog() const { return folder.Read("hist/Comm.log"); }
    void CommLogOn() {
        std::filesystem::create_directories(fields.HistPath);
        status.mnuToolsCommLog_Click();
    }
};

TEST_F(StatusLogTest, KeepsTheNewestHundredLinesNewestFirst) {
    for (int i = 1; i <= 101; ++i) status.AddStatus("line " + std::to_string(i));
    const auto& items = status.lstStatus().Items();
    ASSERT_EQ(items.size(), 100u);
    EXPECT_EQ(items.front(), "line 101");
    EXPECT_EQ(items.back(), "line 2");
}

TEST_F(StatusLogTest, SelectionFollowsItsLineAndGoesWithIt) {
    status.AddStatus("first");
    status.lstStatus().SetListIndex(0);
    status.AddStatus("second");
    EXPECT_EQ(status.lstStatus().SelectedText(), "first");
    for (int i = 0; i < 99; ++i) status.AddStatus("more");
    EXPECT_EQ(status.lstStatus().ListIndex(), -1);
    EXPECT_EQ(status.lstStatus().SelectedText(), "");
}

TEST_F(StatusLogTest, ListenerHearsEveryLineWithItsTime) {
    std::vector<std::string> heard;
    status.lstStatus().SetListener(
        [&](DateTime when, const std::string& text) { heard.push_back(DateTimeText(when) + "\t" + text); });
    status.AddStatus("Connection Open");
    EXPECT_EQ(heard, std::vector<std::string>{Stamp() + "\tConnection Open"});
}

TEST_F(StatusLogTest, TheListenerAndEveryObserverHearEachLineOnceTheListHoldsIt) {
    std::vector<std::string> printed, window, other;
    status.lstStatus().SetListener([&](DateTime, const std::string& text) { printed.push_back(text); });
    status.lstStatus().LineAdded.Add([&](DateTime, const std::string& text) {
        window.push_back(text + " at " + status.lstStatus().List(0));
    });
    auto token = status.lstStatus().LineAdded.Add([&](DateTime, const std::string& text) { other.push_back(text); });
    status.AddStatus("one");
    status.lstStatus().LineAdded.Remove(token);
    status.AddStatus("two");
    EXPECT_EQ(printed, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(window, (std::vector<std::string>{"one at one", "two at two"}));
    EXPECT_EQ(other, (std::vector<std::string>{"one"}));
}

TEST_F(StatusLogTest, CommLogPrefixFollowsTheCurrentSocket) {
    CommLogOn();
    const struct {
        int16_t socket;
        std::string prefix;
    } cases[] = {{0, "Watch Folder"}, {-1, "Watch Folder"}, {3, "Socket 3"}};
    for (const auto& c : cases) {
        fields.CurrentSocket = c.socket;
        status.AddStatus("text");
        const std::string log = CommLog();
        EXPECT_TRUE(log.ends_with(Stamp() + "\t" + c.prefix + "\tQBXML Status: text\r\n")) << log;
    }
}

TEST_F(StatusLogTest, CommLogSwitchWritesItsHeaderAndItsEnd) {
    status.WriteCommLog("not logged");
    EXPECT_EQ(CommLog(), "<missing>");
    fields.CommType = 2;
    fields.SocketWatch = true;
    CommLogOn();
    EXPECT_TRUE(menus.mnuToolsCommLog.Checked);
    const std::string t = Stamp() + "\t";
    const std::string header = t + "----> Comm Log enabled <-----\r\n" + t + "Version: 1.0.0\r\n" + t +
                               "Communication Type:2\r\n" + t + "Socket:True\r\n" + t + "Folder:False\r\n";
    EXPECT_EQ(CommLog(), header);
    status.mnuToolsCommLog_Click();
    status.WriteCommLog("not logged");
    EXPECT_FALSE(menus.mnuToolsCommLog.Checked);
    EXPECT_EQ(CommLog(), header + t + "----> Comm Log Disabled <-----\r\n");
    status.mnuToolsCommLog_Click();
    EXPECT_EQ(CommLog(), header + t + "----> Comm Log Disabled <-----\r\n" + header);
}

TEST_F(StatusLogTest, StatusFileHoldsExactlyTimeAndText) {
    folder.Write("status.txt", std::string(300, 'x'));
    status.WriteStatusFile("");
    EXPECT_EQ(folder.Read("status.txt"), Stamp() + "\r\n\r\n");
    status.WriteStatusFile("alive");
    EXPECT_EQ(folder.Read("status.txt"), Stamp() + "\r\nalive\r\n");
}

TEST_F(StatusLogTest, WritersAreSilentWithoutTheirFolders) {
    fields.StatusPath = folder / "none";
    fields.HistPath = folder / "none";
    fields.History = true;
    status.WriteStatusFile("x");
    status.WriteHistoryFile("x");
    CommLogOn();
    status.AddStatus("x");
    EXPECT_FALSE(folder.Exists("none/status.txt"));
}

TEST_F(StatusLogTest, FreeTextHistoryRecord) {
    status.WriteHistoryFile("ignored while off");
    EXPECT_TRUE(status.lstStatus().Items().empty());
    fields.History = true;
    std::filesystem::create_directories(fields.HistPath);
    status.WriteHistoryFile("line 1" + std::string(1, HistoryFiles::FieldMark) + "line 2");
    const std::string name = HistoryFiles::BaseName(clock.Now()) + ".txt";
    EXPECT_EQ(status.lstStatus().Items().front(), "Creating Log File: " + name);
    EXPECT_EQ(folder.Read("hist/" + name), "Version: 1.0.0\r\nCommunication Type:0\r\nSocket:False\r\nFolder:False\r\n" +
                                               std::string(60, '=') + "\r\nline 1\r\nline 2");
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

TEST_F(StatusLogTest, HistoryFolderHistoryFilesAndCommLogAreTheUsersOnly) {
    const mode_t previous = umask(022);
    folder.Write("trn.ini", "[General]\r\nHistory=1\r\nHistPath=" + (folder / "hist") + "\r\n");
    ASSERT_TRUE(settings.LoadSettings());
    CommLogOn();
    status.WriteHistoryFile("record");
    const std::string name = HistoryFiles::BaseName(clock.Now()) + ".txt";
    EXPECT_EQ(ModeOf(folder / "hist"), 0700u);
    EXPECT_EQ(ModeOf(folder / "hist/Comm.log"), 0600u);
    EXPECT_EQ(ModeOf(folder / ("hist/" + name)), 0600u);
    umask(previous);
}

// A file-size limit stands in for a full disk: writes beyond it fail.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, SIG_DFL);
    }

private:
    rlimit saved_{};
};

TEST_F(StatusLogTest, AHistoryRecordThatCannotBeWrittenLeavesNoFileAndIsSaidOnce) {
    fields.History = true;
    std::filesystem::create_directories(fields.HistPath);
    const auto failuresSaid = [&] {
        int said = 0;
        for (const std::string& line : status.lstStatus().Items()) said += line.starts_with("Unable to write the history file ");
        return said;
    };
    {
        FileSizeLimit full(0);
        status.WriteHistoryFile("record");
        status.WriteHistoryFile("record");
        EXPECT_EQ(failuresSaid(), 1);
        EXPECT_TRUE(std::filesystem::is_empty(fields.HistPath));
    }
    status.WriteHistoryFile("record");
    EXPECT_FALSE(std::filesystem::is_empty(fields.HistPath));
    FileSizeLimit full(0);
    status.WriteHistoryFile("record");
    EXPECT_EQ(failuresSaid(), 2);
}

TEST_F(StatusLogTest, ACommLogLineThatCannotBeWrittenIsSaidOnce) {
    CommLogOn();
    const auto said = [&] {
        int count = 0;
        for (const std::string& line : status.lstStatus().Items())
            count += line.starts_with("Unable to write the communication log ");
        return count;
    };
    FileSizeLimit full(std::filesystem::file_size(fields.HistPath + "/Comm.log"));
    status.WriteCommLog("lost");
    status.WriteCommLog("lost too");
    EXPECT_EQ(said(), 1);
}

TEST_F(StatusLogTest, DoubleClickShowsTheNamedHistoryFile) {
    folder.Write("hist/1201002007103512AM.txt", "record");
    const struct {
        std::string line;
        bool shown;
    } cases[] = {
        {"Creating Log File: 1201002007103512AM.txt", true},
        {"Creating Log File:   1201002007103512AM.txt  ", true},
        {"Creating log File: 1201002007103512AM.txt", false},
        {"Creating Log File: gone.txt", false},
    };
    for (const auto& c : cases) {
        ports.Windows.clear();
        status.AddStatus(c.line);
        status.lstStatus().SetListIndex(0);
        status.lstStatus_DblClick();
        ASSERT_EQ(ports.Windows.size(), c.shown ? 1u : 0u) << c.line;
        if (c.shown) {
            EXPECT_EQ(ports.Windows[0].Caption, "Log File");
            EXPECT_EQ(ports.Windows[0].Text, "record");
        }
    }
}

TEST_F(StatusLogTest, HistoryMenuFlipsTheSettingAndMakesTheFolder) {
    folder.Write("trn.ini", "[General]\r\nHistory=0\r\nHistPath=%AppPath%\\Logs\r\n");
    status.mnuToolsHist_Click();
    EXPECT_TRUE(fields.History);
    EXPECT_TRUE(menus.mnuToolsHist.Checked);
    EXPECT_EQ(folder.Read("trn.ini"), "[General]\r\nHistory=1\r\nHistPath=%AppPath%\\Logs\r\n");
    EXPECT_EQ(fields.HistPath, folder / "app/Logs");
    EXPECT_TRUE(folder.Exists("app/Logs"));
    status.mnuToolsHist_Click();
    EXPECT_FALSE(fields.History);
    EXPECT_EQ(folder.Read("trn.ini"), "[General]\r\nHistory=0\r\nHistPath=%AppPath%\\Logs\r\n");
    EXPECT_EQ(exitCalls, 0);
}

TEST_F(StatusLogTest, HistoryMenuWithoutSettingsFileClosesTheGateway) {
    status.mnuToolsHist_Click();
    ASSERT_EQ(ports.Boxes.size(), 1u);
    EXPECT_EQ(ports.Boxes[0].Text, "Unable to find the trn.ini file needed.");
    EXPECT_EQ(ports.Boxes[0].Title, "Tarn Server");
    EXPECT_EQ(exitCalls, 1);
    EXPECT_FALSE(folder.Exists("trn.ini"));
}

TEST(HistoryFileName, FromTheDateTimeText) {
    const struct {
        int month, day, hour, minute, second;
        std::string text;
        std::string base;
    } cases[] = {
        {12, 10, 10, 35, 12, "12/10/2007 10:35:12 AM", "1201002007103512AM"},
        {1, 2, 0, 5, 9, "1/2/2007 12:05:09 AM", "10202007120509AM"},
        {7, 4, 12, 0, 0, "7/4/2007 12:00:00 PM", "70402007120000PM"},
        {7, 4, 23, 59, 59, "7/4/2007 11:59:59 PM", "70402007115959PM"},
    };
    for (const auto& c : cases) {
        std::tm local{};
        local.tm_year = 2007 - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        local.tm_isdst = -1;
        const DateTime when = std::chrono::system_clock::from_time_t(std::mktime(&local));
        EXPECT_EQ(DateTimeText(when), c.text);
        EXPECT_EQ(HistoryFiles::BaseName(when), c.base);
    }
}

}  // namespace
}  // namespace tarn
