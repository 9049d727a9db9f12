#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include "app/OperatorProtocol.h"
#include "app/frmMain.h"
#include "app/GatewayTransportHost.h"
#include "qblink/Request.h"
#include "transport/FolderReply.h"
#include "platform/EventLoop.h"
#include "platform/InstanceMarker.h"
#include "platform/OperatorMessage.h"
#include "support/RecordingPorts.h"
#include "support/ScopedEnv.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedProcessor.h"
#include "util/RaisedError.h"

namespace tarn {
namespace {

using Call = ScriptedProcessor::Call;

class frmMainTest : public ::testing::Test {
protected:
    // A settings file with every folder in the scratch folder and no
    // transport; `extra` lines go into [Quickbooks].
    std::string WriteSettings(const std::string& quickbooks = "", const std::string& general = "") {
        std::string root = scratch.Path().string();
        return scratch.Write("trn.ini", "[General]\r\nHistPath=" + root + "/History\r\nStatusPath=" + root + "\r\n" +
                                            general + "[Quickbooks]\r\n" + quickbooks +
                                            "[Communication]\r\nFolder=0\r\nSocket=0\r\n");
    }

    frmMain& Load(std::vector<std::string> arguments = {}) {
        if (arguments.empty() || arguments[0] != "-ini") {
            arguments.insert(arguments.begin(), {"-ini", scratch / "trn.ini"});
        }
        form.reset();
        EXPECT_TRUE(marker.IsFirstInstance());
        form = std::make_unique<frmMain>(loop, ports, marker, arguments, factory);
        form->SetEditorChooser([](const std::string&) { return std::nullopt; });
        loaded = form->Form_Load();
        return *form;
    }

    // What the dispatcher does with an ordinary request: opens the
    // connection on demand and pushes the idle deadline.
    void SendRequest(const std::string& request = "<QBXML><QBXMLMsgsRq/></QBXML>") {
        std::string in = request, out;
        form->ProcessRequest(in, out);
    }

    OperatorMessage Menu(const std::string& name, const std::string& answer = "") {
        OperatorMessage request;
        request.Add(OperatorProtocol::Kind, OperatorProtocol::Menu);
        request.Add(OperatorProtocol::Name, name);
        if (!answer.empty()) request.Add(OperatorProtocol::Answer, answer);
        return form->OperatorRequest(request);
    }

    test::ScratchFolder scratch;
    // The per-user store of the product facts, away from the real user's.
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", (scratch / "config").c_str()};
    ManualClock clock;
    EventLoop loop{clock};
    test::RecordingPorts ports;
    InstanceMarker marker{scratch / "run"};
    std::shared_ptr<ScriptedProcessor> qb = std::make_shared<ScriptedProcessor>();
    RequestProcessorFactory factory = ScriptedProcessor::FactoryFor(qb);
    std::unique_ptr<frmMain> form;
    bool loaded = false;
};

TEST_F(frmMainTest, TheSwitchesShapeTheMenusAndTheCaption) {
    struct Case {
        std::vector<std::string> switches;
        bool debugItems;
        bool communications;
        const char* caption;
    };
    const Case cases[] = {
        {{}, false, true, "MultiValue Quickbooks Server"},
        {{"-debug"}, true, true, "MultiValue Quickbooks Server (Debugging)"},
        {{"/DEBUG"}, true, true, "MultiValue Quickbooks Server (Debugging)"},
        {{"-commmenu", "FaLsE"}, false, false, "MultiValue Quickbooks Server"},
        {{"-commmenu", "no"}, false, true, "MultiValue Quickbooks Server"},
        {{"-commmenu"}, false, true, "MultiValue Quickbooks Server"},
    };
    WriteSettings();
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"-ini", scratch / "trn.ini"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        frmMain& window = Load(arguments);
        ASSERT_TRUE(loaded);
        for (MenuItem* item : {&window.Menus.mnuToolsCommLog, &window.Menus.mnuToolsSettings,
                               &window.Menus.mnuToolsSep2, &window.Menus.mnuToolsTest})
            EXPECT_EQ(item->Visible, c.debugItems) << item->Name;
        EXPECT_TRUE(window.Menus.mnuToolsHist.Visible);
        EXPECT_EQ(window.Menus.mnuCommunications.Visible, c.communications);
        EXPECT_EQ(window.Window.Caption, c.caption);
        form.reset();
    }
}

TEST_F(frmMainTest, TheInitialFieldsAreThoseOfTheDesign) {
    WriteSettings();
    frmMain& window = Load();
    EXPECT_EQ(window.Fields.SettingsFile, scratch / "trn.ini");
    EXPECT_EQ(window.Fields.DisconnectTimeout, 300);
    EXPECT_TRUE(window.Fields.AutoDisconnect);
    EXPECT_EQ(window.Fields.Backend, "simulator");
    // Enabled as designed, but nothing to close and no socket request queued: they sleep.
    EXPECT_TRUE(window.tmrClose.Idle());
    EXPECT_TRUE(window.tmrSocketProcess.Idle());
    EXPECT_FALSE(window.tmrLoadingFlag.Enabled());
    EXPECT_EQ(window.tmrLoadingFlag.Interval(), 5000);
    EXPECT_TRUE(window.tmrSocketProcess.Enabled());
    EXPECT_EQ(window.tmrSocketProcess.Interval(), 100);
    EXPECT_TRUE(window.tmrClose.Enabled());
    EXPECT_EQ(window.tmrClose.Interval(), 1000);
    EXPECT_FALSE(window.tmrProcess.Enabled());
    EXPECT_EQ(window.tmrProcess.Interval(), 100);
    EXPECT_EQ(window.Label1.Caption,
              "This program should be running at all times.  If this program is not running, then the MultiValue "
              "database will not be able to update Quickbooks.");
    EXPECT_TRUE(ports.Boxes.empty());
}

// A notification-area icon that records what the window asks of it.
class RecordingTray : public SysTrayPort {
public:
    explicit RecordingTray(std::vector<std::string>& calls, bool available = true)
        : calls_(calls), available_(available) {}
    int AddMenuItem(const std::string& sCaption, const std::string& sKey, bool bDefault, bool bEnabled) override {
        calls_.push_back("add " + sCaption + "|" + sKey + (bDefault ? "|default" : "") + (bEnabled ? "" : "|off"));
        return items_++;
    }
    void SetToolTip(const std::string& sText) override { calls_.push_back("tip " + sText); }
    void ShowIcon() override { calls_.push_back("show"); }
    void HideIcon() override { calls_.push_back("hide"); }
    void ShowMenu() override { calls_.push_back("menu"); }
    bool Available() const override { return available_; }

private:
    std::vector<std::string>& calls_;
    bool available_;
    int items_ = 0;
};

// The window loaded with an icon that records what it is asked.
class frmMainTrayTest : public frmMainTest {
protected:
    void LoadWithTray(bool available) {
        WriteSettings();
        form.reset();
        ASSERT_TRUE(marker.IsFirstInstance());
        form = std::make_unique<frmMain>(loop, ports, marker, std::vector<std::string>{"-ini", scratch / "trn.ini"},
                                         factory);
        form->SetSysTrayMaker([this, available] { return std::make_unique<RecordingTray>(calls, available); });
        ASSERT_TRUE(form->Form_Load());
    }
    std::vector<std::string> calls;
};

TEST_F(frmMainTrayTest, TheIconGetsItsMenuAndFollowsTheWindow) {
    LoadWithTray(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"add &Open|open|default", "add -|", "add &Close|close",
                                               "tip Tarn Server - MultiValue QuickBooks Gateway", "show"}));
    calls.clear();
    form->Unload(UnloadMode::FormControlMenu);  // the close box
    form->oSysTray_SysTrayMouseDown(1);
    form->oSysTray_SysTrayMouseDown(2);
    form->oSysTray_SysTrayDoubleClick(1);
    EXPECT_TRUE(form->Window.Visible);
    form->oSysTray_MenuClick(2, "close");
    EXPECT_TRUE(form->Unloaded());
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "menu", "hide"}));
}

TEST_F(frmMainTrayTest, WithoutANotificationAreaTheWindowMinimizesToTheTaskBarAndSaysWhy) {
    LoadWithTray(false);
    EXPECT_EQ(form->Status().lstStatus().List(0), frmMain::NoTrayStatus);
    form->Unload(UnloadMode::FormControlMenu);  // the close box
    EXPECT_TRUE(form->Window.Visible) << "a hidden window could not be reached again";
    EXPECT_EQ(form->Window.State, WindowState::Minimized);
    form->Window.State = WindowState::Normal;
    form->mnuFileHide_Click();
    EXPECT_TRUE(form->Window.Visible);
    EXPECT_EQ(form->Window.State, WindowState::Minimized);
    form->ActivateWindow();
    EXPECT_EQ(form->Window.State, WindowState::Normal);
    EXPECT_FALSE(form->Unloaded());
}

TEST_F(frmMainTest, AMissingSettingsFileEndsTheStartWithItsMessage) {
    frmMain& window = Load({"-ini", scratch / "missing.ini"});
    EXPECT_FALSE(loaded);
    ASSERT_EQ(ports.Boxes.size(), 1u);
    EXPECT_EQ(ports.Boxes[0].Text, "Unable to find the trn.ini file needed.");
    EXPECT_EQ(ports.Boxes[0].Title, "Tarn Server");
    EXPECT_NE(window.ExitCode(), 0);
    EXPECT_TRUE(window.Unloaded());
    InstanceMarker next(scratch / "run");
    EXPECT_TRUE(next.IsFirstInstance());
}

TEST_F(frmMainTest, ASettingsFileNamedWithoutAFolderIsTheOneInTheWorkingFolder) {
    WriteSettings();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.Path());
    Load({"-ini", "trn.ini"});
    const bool loadedFromWorkingFolder = loaded;
    const std::string named = form->Fields.SettingsFile;
    Load({"-ini", "%APPPATH%/trn.ini"});
    const std::string inProgramFolder = form->Fields.SettingsFile;
    std::filesystem::current_path(previous);
    EXPECT_TRUE(loadedFromWorkingFolder);
    EXPECT_EQ(named, scratch / "trn.ini");
    EXPECT_EQ(inProgramFolder, "%APPPATH%/trn.ini");
}

TEST_F(frmMainTest, ASettingThatDoesNotConvertIsAStatusLineAndTheDefaultIsUsed) {
    WriteSettings("DisconnectTimeout=soon\r\n");
    frmMain& window = Load();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(ports.Boxes.empty());
    EXPECT_EQ(window.Fields.DisconnectTimeout, 300);
    const auto& items = window.Status().lstStatus().Items();
    EXPECT_NE(std::find(items.begin(), items.end(), "Settings: [Quickbooks] DisconnectTimeout=soon is not a whole number; the default 300 is used"), items.end());
    EXPECT_EQ(window.ExitCode(), 0);
}

TEST_F(frmMainTest, TheCloseBoxHidesAndExitTakesEverythingDown) {
    WriteSettings();
    frmMain& window = Load();
    SendRequest();
    ASSERT_TRUE(window.oQBXML->IsConnected());

    window.Unload(UnloadMode::FormControlMenu);
    EXPECT_FALSE(window.Unloaded());
    EXPECT_FALSE(window.Window.Visible);
    EXPECT_EQ(window.Window.State, WindowState::Minimized);

    window.mnuFileExit_Click();
    EXPECT_TRUE(window.Unloaded());
    EXPECT_EQ(qb->Count(Call::CloseConnection), 1);
    EXPECT_EQ(qb->Count(Call::EndSession), 0);  // the connection is closed, the session left
    EXPECT_FALSE(window.tmrSocketProcess.Enabled());
    EXPECT_TRUE(loop.QuitRequested());
    EXPECT_EQ(window.ExitCode(), 0);
    InstanceMarker next(scratch / "run");
    EXPECT_TRUE(next.IsFirstInstance());
}

struct IdleCase {
    const char* name;
    const char* quickbooks;
    const char* request;
    bool closes;
};

void PrintTo(const IdleCase& c, std::ostream* out) { *out << c.name; }

// One gateway per case: an unloaded window has told its loop to quit.
class frmMainIdleTest : public frmMainTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(frmMainIdleTest, TheIdleTimerClosesBetween300And301SecondsUnlessTold) {
    const IdleCase& c = GetParam();
    WriteSettings(c.quickbooks);
    frmMain& window = Load();
    SendRequest(c.request);
    ASSERT_TRUE(window.oQBXML->IsConnected()) << c.request;
    EXPECT_FALSE(window.tmrClose.Idle()) << "the idle check runs while a connection is open";
    loop.RunFor(std::chrono::seconds(300));
    EXPECT_TRUE(window.oQBXML->IsConnected());
    loop.RunFor(std::chrono::seconds(1));
    EXPECT_EQ(window.oQBXML->IsConnected(), !c.closes);
    if (c.closes) {
        EXPECT_TRUE(window.tmrClose.Idle());
        EXPECT_TRUE(window.Fields.AutoDisconnect);
        EXPECT_LE(window.Fields.DisconnectAt, clock.Now());
        EXPECT_GT(window.Fields.DisconnectAt, clock.Now() - std::chrono::seconds(1));
    } else {
        loop.RunFor(std::chrono::hours(2));
        EXPECT_TRUE(window.oQBXML->IsConnected());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, frmMainIdleTest,
                         ::testing::Values(IdleCase{"Request", "", "<QBXML><QBXMLMsgsRq/></QBXML>", true},
                                           IdleCase{"TimeoutZero", "DisconnectTimeout=0\r\n",
                                                    "<QBXML><QBXMLMsgsRq/></QBXML>", false},
                                           IdleCase{"OpenQb", "", "OPENQB:", false}),
                         [](const ::testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

TEST_F(frmMainTest, ASecondStartRestoresTheHiddenWindow) {
    WriteSettings();
    frmMain& window = Load();
    window.mnuFileHide_Click();
    OperatorMessage show;
    show.Add(OperatorProtocol::Kind, OperatorProtocol::Show);
    OperatorMessage reply = window.OperatorRequest(show);
    EXPECT_EQ(reply.Get(OperatorProtocol::Status), "0");
    EXPECT_TRUE(window.Window.Visible);
    EXPECT_EQ(window.Window.State, WindowState::Normal);
}

TEST_F(frmMainTest, OperatorCommandsRunAsTheMenusWouldAndReportWhatTheyShowed) {
    WriteSettings();
    frmMain& window = Load();
    struct Case {
        const char* name;
        const char* status;
    };
    const Case refused[] = {
        {"mnuToolsCommLog", "4"},         // a debug item
        {"mnuFileCloseConnection", "4"},  // greyed while nothing is open
        {"mnuNothing", "3"},
        {"mnuFile", "3"},
        {"mnuToolsSep1", "3"},
    };
    for (const Case& c : refused) {
        OperatorMessage reply = Menu(c.name);
        EXPECT_EQ(reply.Get(OperatorProtocol::Status), c.status) << c.name;
        EXPECT_NE(reply.Get(OperatorProtocol::Messages)->find(c.name), std::string::npos);
    }

    EXPECT_EQ(Menu("mnuToolsHist").Get(OperatorProtocol::Status), "0");
    EXPECT_TRUE(window.Fields.History);
    EXPECT_TRUE(window.Menus.mnuToolsHist.Checked);

    SendRequest();
    EXPECT_EQ(Menu("mnuFileCloseConnection").Get(OperatorProtocol::Status), "0");
    EXPECT_FALSE(window.oQBXML->IsConnected());

    // A message box the command shows goes to the second start, not the console.
    std::filesystem::remove(scratch / "trn.ini");
    OperatorMessage reply = Menu("mnuToolsHist");
    EXPECT_EQ(reply.Get(OperatorProtocol::Messages), "Tarn Server: Unable to find the trn.ini file needed.\n");
    EXPECT_TRUE(ports.Boxes.empty());
    EXPECT_TRUE(window.Unloaded());
}

TEST_F(frmMainTest, AConnectionTestFromASecondStartShowsAndStoresTheProduct) {
    WriteSettings();
    Load();
    qb->Answer("<QBXML><HostRet><ProductName>QuickBooks Premier Edition 2009</ProductName>"
               "<MajorVersion>19</MajorVersion></HostRet></QBXML>");
    OperatorMessage reply = Menu("mnuFileTest", "no");
    EXPECT_EQ(reply.Get(OperatorProtocol::Status), "0");
    EXPECT_EQ(reply.Get(OperatorProtocol::Messages),
              "Tarn Server: Do you want to set a Default Quickbooks Database?\n");
    EXPECT_NE(
        reply.Get(OperatorProtocol::Texts)->find("Tarn is functioning correctly.\r\n\r\nQuickbooks Premier 2009"),
        std::string::npos);
    EXPECT_NE(scratch.Read("config/Tarn/settings.ini").find("ProductYear=2009"), std::string::npos);

    // Copy on the text window last shown adds the gateway block and the facts.
    reply = Menu("cmdClipboard");
    EXPECT_EQ(reply.Get(OperatorProtocol::Status), "0");
    EXPECT_NE(reply.Get(OperatorProtocol::Texts)->find("Quickbooks Desc: Premier 2009"), std::string::npos);
    EXPECT_EQ(Menu("cmdOk").Get(OperatorProtocol::Status), "0");
    EXPECT_EQ(form->ErrorWindow().Caption(), "Error");
}

TEST_F(frmMainTest, ASlowSessionStartWritesTheLoadingNoticeOfTheServedFolderRequest) {
    WriteSettings();
    frmMain& window = Load();
    qb->OnCall = [this](Call call) {
        if (call == Call::BeginSession) loop.RunFor(std::chrono::seconds(6));
    };
    // A folder request, as the folder transport hands it on.
    GatewayTransportHost host(window.Status(), *window.Dispatcher());
    FolderReply reply(scratch / "ORDER1.trn", window.Layout());
    Request request{.Text = "<QBXML><QBXMLMsgsRq/></QBXML>", .Label = "ORDER1.trn", .Socket = 0, .Reply = &reply};
    std::string out;
    host.Dispatch(request, out);
    EXPECT_EQ(scratch.Read("ORDER1.trn"), "ERROR 99\r\nLoading Quickbooks\r\n");
    EXPECT_FALSE(window.tmrLoadingFlag.Enabled());
}

TEST_F(frmMainTest, ACommandThatFailsIsReportedAndTheGatewayGoesOn) {
    WriteSettings();
    frmMain& window = Load();
    window.Commands.Add("mnuToolsStartQB", [] { throw RaisedError(10, "ProcessRequest", "a request is in progress"); });
    OperatorMessage reply = Menu("mnuToolsStartQB");
    EXPECT_EQ(reply.Get(OperatorProtocol::Status), "5");
    EXPECT_EQ(reply.Get(OperatorProtocol::Messages),
              "Tarn Server: the menu command \"mnuToolsStartQB\" failed: 10 (ProcessRequest) a request is in progress\n");
    EXPECT_FALSE(window.Unloaded());
}

TEST_F(frmMainTest, SettingsWithoutAnyoneToSeeTheEditorReloadAtOnce) {
    WriteSettings();
    frmMain& window = Load({"-ini", scratch / "trn.ini", "-debug"});
    SendRequest();
    WriteSettings("DisconnectTimeout=42\r\n");
    window.mnuToolsSettings_Click();
    EXPECT_FALSE(window.oQBXML->IsConnected());
    EXPECT_EQ(qb->Count(Call::EndSession), 1);
    EXPECT_EQ(window.Fields.DisconnectTimeout, 42);
}

TEST_F(frmMainTest, SettingsReloadOnceTheEditorHasEnded) {
    WriteSettings();
    frmMain& window = Load({"-ini", scratch / "trn.ini", "-debug"});
    window.SetEditorChooser([](const std::string& file) { return std::optional<std::vector<std::string>>({"true", file}); });
    WriteSettings("DisconnectTimeout=42\r\n");
    window.mnuToolsSettings_Click();
    EXPECT_EQ(window.Fields.DisconnectTimeout, 42);
}

TEST_F(frmMainTest, SettingsStayWhenTheEditorCannotStart) {
    WriteSettings();
    frmMain& window = Load({"-ini", scratch / "trn.ini", "-debug"});
    window.SetEditorChooser([](const std::string& file) {
        return std::optional<std::vector<std::string>>({"/nonexistent/editor", file});
    });
    WriteSettings("DisconnectTimeout=42\r\n");
    window.mnuToolsSettings_Click();
    EXPECT_EQ(window.Fields.DisconnectTimeout, 300);
}

TEST_F(frmMainTest, AReloadAskedDuringARequestWaitsForItsAnswer) {
    WriteSettings();
    frmMain& window = Load();
    SendRequest();
    WriteSettings("DisconnectTimeout=42\r\n");
    qb->OnCall = [&](Call call) {
        if (call == Call::ProcessRequest) window.ReloadSettings();  // a hang-up while QuickBooks works
    };
    std::string in = "<QBXML><QBXMLMsgsRq/></QBXML>", out;
    EXPECT_EQ(window.ProcessRequest(in, out), 0.0f);
    qb->OnCall = nullptr;
    EXPECT_TRUE(window.oQBXML->IsConnected());
    EXPECT_EQ(window.Fields.DisconnectTimeout, 300);
    loop.RunFor(std::chrono::milliseconds(150));
    EXPECT_FALSE(window.oQBXML->IsConnected());
    EXPECT_EQ(window.Fields.DisconnectTimeout, 42);
}

// SIGTERM (AppWindows) and File > Exit (FormCode) while QuickBooks works.
class frmMainEndTest : public frmMainTest, public ::testing::WithParamInterface<UnloadMode> {};

TEST_P(frmMainEndTest, AnEndAskedDuringARequestWaitsForItsAnswer) {
    WriteSettings();
    frmMain& window = Load();
    SendRequest();
    qb->ClearCalls();
    qb->OnCall = [&](Call call) {
        if (call == Call::ProcessRequest) window.Unload(GetParam());
    };
    std::string in = "<QBXML><QBXMLMsgsRq/></QBXML>", out;
    EXPECT_EQ(window.ProcessRequest(in, out), 0.0f);
    qb->OnCall = nullptr;
    EXPECT_EQ(out, qb->DefaultResponse);
    EXPECT_FALSE(window.Unloaded()) << "the answer still has to reach its client";
    loop.RunFor(std::chrono::milliseconds(150));
    EXPECT_TRUE(window.Unloaded());
    EXPECT_EQ(qb->Count(Call::CloseConnection), 1);
}

TEST_P(frmMainEndTest, AnEndAskedTwiceDuringARequestGoesAheadAtOnce) {
    WriteSettings();
    frmMain& window = Load();
    qb->OnCall = [&](Call call) {
        if (call != Call::BeginSession) return;
        window.Unload(GetParam());
        EXPECT_FALSE(window.Unloaded());
        loop.RunFor(std::chrono::seconds(1));  // QuickBooks still loading
        EXPECT_FALSE(window.Unloaded());
        window.Unload(GetParam());
        EXPECT_TRUE(window.Unloaded());
    };
    SendRequest();
    qb->OnCall = nullptr;
    EXPECT_TRUE(window.Unloaded());
}

INSTANTIATE_TEST_SUITE_P(Causes, frmMainEndTest, ::testing::Values(UnloadMode::AppWindows, UnloadMode::FormCode));

TEST_F(frmMainTest, AReloadWithAValueOutOfBoundsKeepsTheGatewayRunningAndSaysWhy) {
    WriteSettings();
    frmMain& window = Load();
    WriteSettings("DisconnectTimeout=99999\r\n");
    window.ReloadSettings();
    EXPECT_FALSE(window.Unloaded());
    EXPECT_TRUE(ports.Boxes.empty());
    const auto& items = window.Status().lstStatus().Items();
    EXPECT_NE(std::find(items.begin(), items.end(), "Settings: [Quickbooks] DisconnectTimeout=99999 is outside -32768 to 32767; the default 300 is used"), items.end());
}

}  // namespace
}  // namespace tarn
