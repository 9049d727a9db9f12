#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Timer.h"
#include "platform/SettingsWriter.h"
#include "transport/CommunicationControl.h"
#include "transport/FolderTransportRig.h"
#include "transport/SocketTransportControl.h"
#include "ui/MainMenu.h"
#include "util/IniFile.h"

namespace tarn {
namespace {

using Lines = std::vector<std::string>;

// A socket transport that records what it was told; a port in `Refused` cannot be opened.
class FakeSocketTransport : public SocketTransportControl {
public:
    bool HasServer() const override { return exists; }
    void CreateServer() override {
        exists = true;
        Calls.push_back("create");
    }
    bool ServerStarted() const override { return started; }
    bool StartServer(int32_t port) override {
        Calls.push_back("start " + std::to_string(port));
        started = port != Refused;
        return started;
    }
    void StopServer() override {
        Calls.push_back("stop");
        started = false;
    }
    void ReleaseServer() override {
        Calls.push_back("release");
        exists = false;
    }

    int32_t Refused = -1;
    Lines Calls;
    bool exists = false;
    bool started = false;
};

class CommunicationControlTest : public ::testing::Test, protected test::FolderTransportRig {
protected:
    CommunicationControlTest() {
        fields.SettingsFile = root / "trn.ini";
        fields.SocketPort = 4999;
    }

    // SetCommunications, then the first tick of tmrProcess if it was enabled.
    void Set() {
        control.SetCommunications();
        Settle();
    }
    void Settle() { loop.RunFor(std::chrono::milliseconds(150)); }
    // The six items' check marks in menu order.
    std::string Checks() const {
        std::string marks;
        for (const MenuItem* item : {&menu.mnuCommunicationsFolder, &menu.mnuCommunicationsSocket,
                                     &menu.mnuCommunicationsD3Linux, &menu.mnuCommunicationsD3NT,
                                     &menu.mnuCommunicationsUniverse, &menu.mnuCommunicationsOI})
            marks += item->Checked ? 'x' : '.';
        return marks;
    }
    bool FolderRunning() const { return fields.FolderWatching && oWatchFolder != nullptr; }
    std::string SavedType() const { return IniFile(fields.SettingsFile).Read("Communication", "Type").value_or("<none>"); }

    MainMenu menu;
    FakeSocketTransport socket;
    Timer tmrSocketProcess{loop, 100, false};
    SettingsWriter writer{fields.SettingsFile};
    CommunicationControl control{fields, writer, menu, ui, host, socket, tmrSocketProcess, transport};
};

TEST_F(CommunicationControlTest, EachSystemTypeRunsItsTransportChecksItsItemAndLogsItsLabel) {
    struct Case {
        int32_t type;
        const char* checks;
        bool socket;
        bool folderRuns;
        const char* label;
    };
    const Case cases[] = {
        {1, "..x...", true, false, "D3Linux"},
        {2, "...x..", true, false, "D3/NT"},
        {3, "....x.", true, false, "Universe"},
        {4, ".....x", false, true, "OpenInsight"},
    };
    for (const Case& c : cases) {
        fields.CommType = c.type;
        host.CommLog.clear();
        Set();
        EXPECT_EQ(Checks(), c.checks) << c.type;
        EXPECT_EQ(fields.SocketWatch, c.socket) << c.type;
        EXPECT_EQ(fields.SocketListening, c.socket) << c.type;
        EXPECT_EQ(tmrSocketProcess.Enabled(), c.socket) << c.type;
        EXPECT_EQ(FolderRunning(), c.folderRuns) << c.type;
        EXPECT_EQ(host.CommLogStarting("Communication Set"), (Lines{std::string("Communication Set\t") + c.label}))
            << c.type;
    }
}

TEST_F(CommunicationControlTest, CustomTypeWithBothSwitchesRunsBothAndChecksBoth) {
    fields.FolderWatch = fields.SocketWatch = true;
    Set();
    EXPECT_EQ(Checks(), "xx....");
    EXPECT_TRUE(fields.SocketListening);
    EXPECT_TRUE(FolderRunning());
    EXPECT_EQ(host.Status, (Lines{"Listenning on Socket 4999", "Watching Folder: " + (root / "Process")}));
    EXPECT_EQ(host.CommLogStarting("Communication Set"),
              (Lines{"Communication Set\tFolder Watch = True", "Communication Set\tSocket Watch = True"}));
}

TEST_F(CommunicationControlTest, ChoosingAnotherSocketSystemKeepsTheServerRunning) {
    fields.CommType = 1;
    Set();
    socket.Calls.clear();
    control.mnuCommunicationsD3NT_Click();
    EXPECT_TRUE(socket.Calls.empty());
    EXPECT_EQ(Checks(), "...x..");
    EXPECT_EQ(host.Status, (Lines{"Listenning on Socket 4999"}));
    EXPECT_EQ(SavedType(), "2");
}

TEST_F(CommunicationControlTest, SocketItemInCustomTypeStopsAListeningServer) {
    fields.SocketWatch = true;
    fields.SocketPort = 5000;
    Set();
    control.mnuCommunicationsSocket_Click();
    EXPECT_EQ(socket.Calls, (Lines{"create", "start 5000", "stop", "release"}));
    EXPECT_EQ(host.Status.back(), "Stop Listenning on Socket 5000");
    EXPECT_FALSE(fields.SocketListening);
    EXPECT_FALSE(tmrSocketProcess.Enabled());
    EXPECT_EQ(Checks(), "......");
    EXPECT_EQ(SavedType(), "0");
}

TEST_F(CommunicationControlTest, APortThatCannotBeOpenedFallsBackAndStillSavesTheType) {
    socket.Refused = 4999;
    control.mnuCommunicationsUniverse_Click();
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Text, "Unable to start the Socket Server on Port 4999\r\nChange [Communication] SocketPort or "
                                "SocketAddress in " + fields.SettingsFile + ", or stop the program that holds the port.");
    EXPECT_EQ(control.StartFailures(), 1);
    EXPECT_EQ(ui.Boxes[0].Title, "Tarn Server");
    EXPECT_FALSE(fields.SocketWatch);
    EXPECT_FALSE(fields.SocketListening);
    EXPECT_TRUE(socket.HasServer()) << "the server object stays";
    EXPECT_EQ(Checks(), "......");
    EXPECT_EQ(SavedType(), "3");

    fields.CommType = 0;
    fields.SocketWatch = true;
    Set();
    EXPECT_EQ(Checks(), "......") << "custom type: the Socket item loses its mark";
}

TEST_F(CommunicationControlTest, ATypeOutsideTheTableKeepsTheSwitchesAndChecksNothing) {
    fields.CommType = 7;
    fields.SocketWatch = true;
    Set();
    EXPECT_EQ(Checks(), "......");
    EXPECT_TRUE(fields.SocketListening);
    EXPECT_TRUE(host.CommLogStarting("Communication Set").empty());
    menu.mnuCommunicationsOI.Checked = true;
    fields.SocketWatch = false;
    Set();
    EXPECT_EQ(Checks(), "......") << "both switches off: all unchecked";
}

TEST_F(CommunicationControlTest, SwitchingBetweenD3AndOpenInsightSwapsTransportsInOneCall) {
    fields.CommType = 2;
    Set();
    control.mnuCommunicationsOI_Click();
    EXPECT_FALSE(fields.SocketListening);
    EXPECT_EQ(socket.Calls.back(), "release");
    EXPECT_TRUE(tmrProcess.Enabled()) << "the watch starts on the next tick";
    Settle();
    EXPECT_TRUE(FolderRunning());
    control.mnuCommunicationsD3NT_Click();
    EXPECT_FALSE(FolderRunning());
    EXPECT_FALSE(fields.WatchStarted);
    EXPECT_TRUE(fields.SocketListening);
    const std::string process = root / "Process";
    EXPECT_EQ(host.Status, (Lines{"Listenning on Socket 4999", "Stop Listenning on Socket 4999",
                                  "Watching Folder: " + process, "Listenning on Socket 4999",
                                  "Stop Watching Folder: " + process}));
    EXPECT_EQ(SavedType(), "2");
}

TEST_F(CommunicationControlTest, WatchFolderItemTogglesTheFolderTransport) {
    control.mnuCommunicationsFolder_Click();
    Settle();
    EXPECT_TRUE(FolderRunning());
    EXPECT_EQ(Checks(), "x.....");
    Set();  // unchanged state: the watch is left alone
    EXPECT_EQ(host.Status.size(), 1u);
    control.mnuCommunicationsFolder_Click();
    EXPECT_FALSE(FolderRunning());
    EXPECT_EQ(Checks(), "......");
    EXPECT_EQ(SavedType(), "0");
}

TEST_F(CommunicationControlTest, ARefusedFolderStartClearsTheWatchFolderMark) {
    fields.ResponsePath = fields.ProcessPath;
    control.mnuCommunicationsFolder_Click();
    Settle();
    EXPECT_FALSE(fields.FolderWatch);
    EXPECT_FALSE(FolderRunning());
    EXPECT_EQ(Checks(), "......");
    EXPECT_EQ(ui.Boxes.size(), 1u);
}

TEST_F(CommunicationControlTest, TypeIsWrittenIntoTheExistingSettingsFile) {
    root.Write("trn.ini", "[General]\r\nProcessPath=x\r\n[Communication]\r\nType=4\r\nFolder=1\r\n");
    control.mnuCommunicationsD3Linux_Click();
    EXPECT_EQ(SavedType(), "1");
    EXPECT_EQ(IniFile(fields.SettingsFile).Read("Communication", "Folder").value_or(""), "1");
    EXPECT_EQ(IniFile(fields.SettingsFile).Read("General", "ProcessPath").value_or(""), "x");
}

}  // namespace
}  // namespace tarn
