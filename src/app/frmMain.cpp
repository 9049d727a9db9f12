#include "app/frmMain.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <system_error>

#include "app/GatewayTransportHost.h"
#include "app/OperatorProtocol.h"
#include "platform/EditorCommand.h"
#include "platform/EventLoop.h"
#include "platform/InstanceMarker.h"
#include "platform/OperatorMessage.h"
#include "platform/OperatorServer.h"
#include "platform/ProgramVersion.h"
#include "platform/modShellandWait.h"
#include "qblink/ConnectionTest.h"
#include "qblink/HostQuery.h"
#include "qblink/LoadingWatchdog.h"
#include "qblink/QuickbooksTools.h"
#include "qblink/SupportReport.h"
#include "net/CSocketServer.h"
#include "transport/CommunicationControl.h"
#include "transport/FolderTransport.h"
#include "transport/SocketServerSwitch.h"
#include "transport/SocketTransport.h"
#include "transport/clsWatchFolder.h"
#include "ui/HeadlessPorts.h"
#include "util/AppPath.h"
#include "util/RaisedError.h"
#include "util/SettingsFileName.h"
#include "util/StringUtil.h"
#include "util/cCommandLine.h"

namespace tarn {

namespace {

constexpr int32_t kSettingsEditWaitSeconds = 5000;
// xdg-open hands the file on to its program and ends.
constexpr int32_t kShellOpenWaitSeconds = 30;

// Runs one step of the shutdown; its failure must not stop the next step.
template <typename Step>
void IgnoringErrors(Step step) {
    try {
        step();
    } catch (...) {
    }
}

// The number, source and description of the error being handled, in the
// form of the "Load Error:" message.
std::string DescribeCurrentError() {
    std::ostringstream text;
    try {
        throw;
    } catch (const RaisedError& error) {
        text << error.Number << " (" << error.Source << ") " << error.Description;
    } catch (const ProcessorError& error) {
        text << static_cast<int32_t>(error.Number) << " (" << error.Source << ") " << error.Description;
    } catch (const std::system_error& error) {
        text << error.code().value() << " (" << frmMain::AppTitle << ") " << error.what();
    } catch (const std::exception& error) {
        text << 0 << " (" << frmMain::AppTitle << ") " << error.what();
    } catch (...) {
        text << 0 << " (" << frmMain::AppTitle << ") unknown error";
    }
    return text.str();
}

}  // namespace

frmMain::frmMain(EventLoop& loop, UiPorts& ports, InstanceMarker& marker, std::vector<std::string> arguments,
                 const RequestProcessorFactory& backends)
    : tmrLoadingFlag(loop, LoadingWatchdog::IntervalMs, false, [this] { tmrLoadingFlag_Timer(); }),
      tmrSocketProcess(loop, 100, true),
      tmrClose(loop, 1000, true, [this] { tmrClose_Timer(); }),
      tmrProcess(loop, 100, false),
      loop_(loop),
      ports_(ports),
      marker_(marker),
      arguments_(std::move(arguments)),
      factory_(backends),
      editorChooser_([](const std::string& sFile) { return EditorCommand::For(sFile); }),
      reloadWhenIdle_(loop, 100, false, [this] { ReloadSettings(); }),
      unloadWhenIdle_(loop, 100, false,
                      [this] {
                          if (components_.Dispatcher() && components_.Dispatcher()->IsBusy()) return;
                          // A client that does not read its reply cannot hold the end off for long.
                          if (AnswerOutstanding() && loop_.GetClock().Monotonic() < drainUntil_) return;
                          unloadWhenIdle_.SetEnabled(false);
                          Unload(pendingUnload_);
                      }),
      settings_(Fields, Menus.mnuToolsHist),
      historyPruner_(Fields, loop),
      userSettings_(UserSettingsStore::ForApplication("Tarn")),
      productFacts_(userSettings_),
      errorWindow_(ports_, [this] { return SupportReport::GatewayAndProductLines(productFacts_); }),
      layout_(loop),
      statusLog_(Fields, Menus, settings_, settingsWriter_, ports_, errorWindow_, loop.GetClock(), [this] { ExitForMissingSettings(); }),
      components_({Fields, loop, ports_, settingsWriter_, errorWindow_, statusLog_, layout_, productFacts_, Menus,
                   tmrLoadingFlag, tmrSocketProcess, tmrProcess, oSocketServer, oWatchFolder, ProcessList,
                   [this] { mnuFileCloseConnection_Click(); }, [this](const std::string& sFile) { OpenWithShell(sFile); }}) {
    // Nothing to close and nothing queued until a connection opens or a
    // request arrives.
    tmrClose.SetIdle(true);
    tmrSocketProcess.SetIdle(true);
    AddMenuCommands();
}

frmMain::~frmMain() {
    if (!unloaded_) Form_Unload();
}

void frmMain::AddMenuCommands() {
    Commands.AddMenuOpened("mnuFile", [this] { mnuFile_Click(); });
    Commands.AddChecked("mnuFileTest", [this] {
        mnuFileTest_Click();
        return components_.Test() && components_.Test()->Passed();
    });
    Commands.Add("mnuFileCloseConnection", [this] { mnuFileCloseConnection_Click(); });
    Commands.Add("mnuToolsQBFile", [this] { mnuToolsQBFile_Click(); });
    Commands.Add("mnuToolsStartQB", [this] { mnuToolsStartQB_Click(); });
    Commands.Add("mnuToolsTest", [this] { mnuToolsTest_Click(); });
    Commands.AddWindowButton("cmdOk", [this] { errorWindow_.cmdOk_Click(); });
    Commands.AddWindowButton("cmdClipboard", [this] { errorWindow_.cmdClipboard_Click(); });
    Commands.Add("mnuFileHide", [this] { mnuFileHide_Click(); });
    Commands.Add("mnuFileExit", [this] { mnuFileExit_Click(); });
    Commands.Add("mnuToolsSettings", [this] { mnuToolsSettings_Click(); });
    Commands.AddToggle("mnuToolsHist", [this] { mnuToolsHist_Click(); });
    Commands.AddToggle("mnuToolsCommLog", [this] { mnuToolsCommLog_Click(); });
    using Handler = void (CommunicationControl::*)();
    const std::pair<const char*, Handler> communications[] = {
        {"mnuCommunicationsFolder", &CommunicationControl::mnuCommunicationsFolder_Click},
        {"mnuCommunicationsSocket", &CommunicationControl::mnuCommunicationsSocket_Click},
        {"mnuCommunicationsD3Linux", &CommunicationControl::mnuCommunicationsD3Linux_Click},
        {"mnuCommunicationsD3NT", &CommunicationControl::mnuCommunicationsD3NT_Click},
        {"mnuCommunicationsUniverse", &CommunicationControl::mnuCommunicationsUniverse_Click},
        {"mnuCommunicationsOI", &CommunicationControl::mnuCommunicationsOI_Click},
    };
    for (const auto& [name, handler] : communications)
        Commands.AddToggle(name, [this, handler = handler] {
            if (components_.Communications()) (components_.Communications()->*handler)();
        });
}

bool frmMain::Form_Load() {
    Window.Visible = true;
    std::string step;
    try {
        Fields.DisconnectTimeout = 300;
        Fields.AutoDisconnect = true;
        MarkMainWindow();
        ApplySwitches();

        step = "qbxml Object";
        oQBXML = std::make_unique<qbxml>(factory_);
        oQBXML->SetEvents(this);
        oQBXML->SetApplicationFolder(AppPath::Folder());
        components_.MakeQuickbooksCommands(*oQBXML);
        if (!LoadSettings()) return false;
        oQBXML->SetBackend(Fields.Backend, BackendContext());
        if (!oQBXML->PrepareBackend())
            ports_.MessageBox(oQBXML->KnowsBackend()
                                  ? "The QuickBooks back end \"" + Fields.Backend +
                                        "\" could not be started; the status list says why."
                                  : "The QuickBooks back end \"" + Fields.Backend +
                                        "\" is not one this program offers: change [Quickbooks] Backend in " +
                                        Fields.SettingsFile + ".",
                              MsgButtons::OK, AppTitle);

        step = "Start Communications";
        components_.MakeTransports();
        components_.Communications()->SetCommunications();
    } catch (...) {
        LoadFailed(step);
        return false;
    }
    CreateSysTray();
    if (Window.State == WindowState::Minimized) mnuFileHide_Click();
    return true;
}

void frmMain::LoadFailed(const std::string& sStep) {
    std::string text = "Load Error:" + DescribeCurrentError() + "\r\n" + sStep;
    ports_.MessageBox(text, MsgButtons::OK, AppTitle);
    // A gateway that loaded half its settings would look alive and serve
    // nothing: the headless program ends.
    exitCode_ = 1;
}

void frmMain::DeclareSwitches(cCommandLine& commandLine) {
    commandLine.AddSwitch("ini", true);
    commandLine.AddSwitch("debug", false);
    commandLine.AddSwitch("commmenu", true);
    commandLine.AddSwitch("menu", true);
    commandLine.AddSwitch("answer", true);
    commandLine.AddSwitch("input", true);
}

void frmMain::ApplySwitches() {
    cCommandLine commandLine;
    DeclareSwitches(commandLine);
    commandLine.SetArguments(arguments_);
    Fields.SettingsFile = SettingsFileName(commandLine);
    bool debug = commandLine.HasSwitch("debug");
    for (MenuItem* item : {&Menus.mnuToolsCommLog, &Menus.mnuToolsSettings, &Menus.mnuToolsSep2, &Menus.mnuToolsTest})
        item->Visible = debug;
    if (debug) Window.Caption += " (Debugging)";
    if (commandLine.HasSwitch("commmenu") && ToLower(commandLine.SwitchValue("commmenu")) == "false")
        Menus.mnuCommunications.Visible = false;
}

bool frmMain::LoadSettings() {
    if (settings_.LoadSettings()) {
        for (const std::string& warning : settings_.Warnings()) AddStatus(warning);
        historyPruner_.SettingsLoaded();
        return true;
    }
    ports_.MessageBox(StatusLog::MissingSettingsMessage, MsgButtons::OK, AppTitle);
    ExitForMissingSettings();
    return false;
}

void frmMain::ExitForMissingSettings() {
    exitCode_ = 1;
    mnuFileExit_Click();
}

void frmMain::MarkMainWindow() {
    int listenFd = marker_.MarkMainWindow();
    operatorServer_ = std::make_unique<OperatorServer>(
        loop_, listenFd, [this](const OperatorMessage& request) { return OperatorRequest(request); });
}

void frmMain::CreateSysTray() {
    if (!sysTrayMaker_) return;
    oSysTray = sysTrayMaker_();
    if (!oSysTray) return;
    oSysTray->AddMenuItem("&Open", "open", true, true);
    oSysTray->AddMenuItem("-", "", false, true);
    oSysTray->AddMenuItem("&Close", "close", false, true);
    oSysTray->SetToolTip(TrayToolTip);
    oSysTray->ShowIcon();
    if (!oSysTray->Available()) AddStatus(NoTrayStatus);
}

void frmMain::Form_Resize() {
    if (Window.State == WindowState::Minimized) {
        mnuFileHide_Click();
        return;
    }
    Window.Visible = true;
}

void frmMain::ActivateWindow() {
    if (Window.State == WindowState::Minimized) {
        Window.State = WindowState::Normal;
        Form_Resize();
    }
    Window.Visible = true;
    Window.Activate();
}

void frmMain::oSysTray_MenuClick(int, const std::string& sKey) {
    if (sKey == "open") ActivateWindow();
    if (sKey == "close") mnuFileExit_Click();
}

void frmMain::oSysTray_SysTrayDoubleClick(int) { ActivateWindow(); }

void frmMain::oSysTray_SysTrayMouseDown(int iButton) {
    if (iButton == 2 && oSysTray) oSysTray->ShowMenu();
}

void frmMain::Form_QueryUnload(bool& cancel, UnloadMode mode) {
    if (mode == UnloadMode::FormControlMenu) {
        IgnoringErrors([this] { mnuFileHide_Click(); });
        cancel = true;
        return;
    }
    IgnoringErrors([this] {
        if (oQBXML) oQBXML->CloseConnection();
    });
    IgnoringErrors([this] { tmrSocketProcess.SetEnabled(false); });
    // The server object itself goes with the window: this may run nested in one of its handlers.
    IgnoringErrors([this] {
        if (components_.SocketSwitch()) components_.SocketSwitch()->StopServer();
    });
    IgnoringErrors([this] {
        if (components_.Folder()) components_.Folder()->Shutdown();
    });
    IgnoringErrors([this] {
        if (oSysTray) oSysTray->HideIcon();
        oSysTray.reset();
    });
}

void frmMain::Form_Unload() {
    unloaded_ = true;
    tmrLoadingFlag.SetEnabled(false);
    tmrClose.SetEnabled(false);
    tmrProcess.SetEnabled(false);
    tmrSocketProcess.SetEnabled(false);
    unloadWhenIdle_.SetEnabled(false);
    Window.Visible = false;
    // The session object and the components stay until the window object
    // goes: an unload may come from a handler running nested inside them.
    if (operatorServer_) operatorServer_->StopListening();
    marker_.ReleaseInstance();
    loop_.Quit();
}

void frmMain::BeginShutdown() {
    if (shuttingDown_) return;
    shuttingDown_ = true;
    IgnoringErrors([this] {
        if (components_.SocketSwitch()) components_.SocketSwitch()->StopListening();
    });
    IgnoringErrors([this] {
        if (components_.Socket()) components_.Socket()->BeginShutdown();
    });
    IgnoringErrors([this] {
        if (components_.Folder()) components_.Folder()->Shutdown();
    });
    IgnoringErrors([this] {
        if (oQBXML) oQBXML->BeginShutdown();
    });
}

bool frmMain::AnswerOutstanding() const {
    return (components_.Dispatcher() && components_.Dispatcher()->IsBusy()) ||
           (components_.Socket() && components_.Socket()->AnswerOutstanding());
}

void frmMain::Unload(UnloadMode mode) {
    if (unloaded_) return;
    if (mode != UnloadMode::FormControlMenu) BeginShutdown();
    // The request QuickBooks is working on is answered first: going now would
    // leave its work done and its client without an answer. Asked again while
    // it waits, the unload goes ahead at once.
    if (mode != UnloadMode::FormControlMenu && !unloadWhenIdle_.Enabled() && AnswerOutstanding()) {
        pendingUnload_ = mode;
        drainUntil_ = loop_.GetClock().Monotonic() + kReplyDrainLimit;
        unloadWhenIdle_.SetEnabled(true);
        return;
    }
    bool cancel = false;
    Form_QueryUnload(cancel, mode);
    if (!cancel) Form_Unload();
}

void frmMain::mnuFile_Click() {
    Menus.mnuFileCloseConnection.Enabled = oQBXML && oQBXML->IsConnected();
}

void frmMain::mnuFileHide_Click() {
    if (oSysTray) oSysTray->ShowIcon();
    // Without a notification area a hidden window could not be brought back:
    // it stays on the task bar, minimized.
    if (!oSysTray || oSysTray->Available()) Window.Visible = false;
    Window.State = WindowState::Minimized;
}

void frmMain::mnuFileExit_Click() {
    IgnoringErrors([this] { Unload(UnloadMode::FormCode); });
}

RequestProcessorContext frmMain::BackendContext() {
    return {&loop_, Fields.SettingsFile, [this](const std::string& sText) { AddStatus(sText); },
            [this](const std::string& sState) { Fields.BackendLinkState = sState; }};
}

void frmMain::OpenWithShell(const std::string& sFile) {
    // Its outcome is not examined.
    ShellAndWait(loop_, {"xdg-open", sFile}, kShellOpenWaitSeconds);
}

void frmMain::mnuFileTest_Click() {
    if (components_.Test()) components_.Test()->mnuFileTest_Click();
}

void frmMain::mnuFileCloseConnection_Click() {
    if (components_.Tools()) components_.Tools()->mnuFileCloseConnection_Click();
}

void frmMain::mnuToolsQBFile_Click() {
    if (components_.Tools()) components_.Tools()->mnuToolsQBFile_Click();
}

void frmMain::mnuToolsStartQB_Click() {
    if (components_.Tools()) components_.Tools()->mnuToolsStartQB_Click();
}

void frmMain::mnuToolsTest_Click() {
    if (components_.Tools()) components_.Tools()->mnuToolsTest_Click();
}

void frmMain::tmrLoadingFlag_Timer() {
    if (components_.Watchdog()) components_.Watchdog()->tmrLoadingFlag_Timer();
}

void frmMain::mnuToolsSettings_Click() {
    std::optional<std::vector<std::string>> editor = editorChooser_(Fields.SettingsFile);
    if (editor && !ShellAndWait(loop_, *editor, kSettingsEditWaitSeconds)) return;
    ReloadSettings();
}

void frmMain::ReloadSettings() {
    if (unloaded_) return;
    bool dispatching = components_.Dispatcher() && components_.Dispatcher()->IsBusy();
    reloadWhenIdle_.SetEnabled(dispatching);
    if (dispatching) return;
    if (oQBXML) oQBXML->EndSessionAndCloseConnection();
    try {
        LoadSettings();
        if (components_.Socket()) components_.Socket()->ApplyInterval();
        if (oQBXML) oQBXML->SetBackend(Fields.Backend, BackendContext());
    } catch (...) {
        // The gateway goes on with the values read so far; the operator
        // learns why in a status line and a message.
        std::string text = "Settings Error:" + DescribeCurrentError();
        AddStatus(text);
        ports_.MessageBox(text, MsgButtons::OK, AppTitle);
    }
}

void frmMain::mnuToolsHist_Click() { statusLog_.mnuToolsHist_Click(); }

void frmMain::mnuToolsCommLog_Click() { statusLog_.mnuToolsCommLog_Click(); }

void frmMain::lstStatus_DblClick() { statusLog_.lstStatus_DblClick(); }

void frmMain::tmrClose_Timer() {
    if (!oQBXML || !oQBXML->IsConnected()) return;
    if (!Fields.AutoDisconnect) return;
    if (Fields.DisconnectTimeout == 0) return;
    if (loop_.GetClock().Now() > Fields.DisconnectAt) mnuFileCloseConnection_Click();
}

void frmMain::UpdateStatus(const std::string& text) { AddStatus(text); }

void frmMain::AddStatus(const std::string& text) { statusLog_.AddStatus(text); }

float frmMain::ProcessRequest(std::string& sInXML, std::string& sOutXML) {
    return components_.Dispatcher()->ProcessRequest(sInXML, sOutXML);
}

void frmMain::Loading() { components_.Watchdog()->oQBXML_Loading(); }

void frmMain::Loaded() { components_.Watchdog()->oQBXML_Loaded(); }

void frmMain::ConnectionChanged(bool bOpen) { tmrClose.SetIdle(!bOpen); }

int frmMain::TransportStartFailures() const {
    return components_.Communications() ? components_.Communications()->StartFailures() : 0;
}

StatusReport frmMain::CurrentStatus() const {
    StatusReport report;
    report.Version = ProgramVersion::Text();
    report.Pid = static_cast<long>(getpid());
    report.SettingsFile = Fields.SettingsFile;
    report.Backend = oQBXML ? oQBXML->Backend() : Fields.Backend;
    report.BackendLinkState = Fields.BackendLinkState;
    report.SocketWanted = Fields.SocketWatch;
    report.SocketListening = Fields.SocketListening && oSocketServer && oSocketServer->ServerStarted();
    if (report.SocketListening) {
        report.SocketAddress = oSocketServer->ServerIP();
        report.SocketPort = oSocketServer->ServerPort();
    }
    report.AllowFrom = Fields.AllowFrom;
    report.FolderWanted = Fields.FolderWatch;
    report.FolderWatching = Fields.FolderWatching;
    report.ProcessPath = Fields.ProcessPath;
    report.ResponsePath = Fields.ResponsePath;
    report.FolderAnswerWaiting = Fields.FolderAnswerWaiting;
    report.Connected = oQBXML && oQBXML->IsConnected();
    report.CompanyFile = Fields.CompanyFile;
    for (const char* toggle : {"mnuToolsHist", "mnuToolsCommLog", "mnuCommunicationsFolder", "mnuCommunicationsSocket",
                               "mnuCommunicationsD3Linux", "mnuCommunicationsD3NT", "mnuCommunicationsUniverse",
                               "mnuCommunicationsOI"}) {
        if (std::optional<std::string> state = Commands.State(toggle)) report.CheckMarks.push_back(*state);
    }
    if (components_.TransportHost()) {
        report.Answered = components_.TransportHost()->Answered();
        report.Failed = components_.TransportHost()->Failed();
    }
    const auto& lines = statusLog_.lstStatus().Items();
    constexpr size_t kLatest = 10;
    report.LatestStatus.assign(lines.begin(), lines.begin() + static_cast<long>(std::min(lines.size(), kLatest)));
    return report;
}

OperatorMessage frmMain::OperatorRequest(const OperatorMessage& request) {
    OperatorMessage reply;
    std::string kind = request.Get(OperatorProtocol::Kind).value_or("");
    if (kind == OperatorProtocol::Show) {
        ActivateWindow();
        reply.Add(OperatorProtocol::Pid, std::to_string(getpid()));
        reply.Add(OperatorProtocol::SettingsFile, Fields.SettingsFile);
        reply.Add(OperatorProtocol::Status, std::to_string(OperatorProtocol::Done));
        return reply;
    }
    if (kind == OperatorProtocol::Report) {
        reply.Add(OperatorProtocol::Texts, CurrentStatus().Text());
        reply.Add(OperatorProtocol::Status, std::to_string(OperatorProtocol::Done));
        return reply;
    }
    if (kind != OperatorProtocol::Menu) {
        reply.Add(OperatorProtocol::Messages, std::string(AppTitle) + ": unknown request from a second start\n");
        reply.Add(OperatorProtocol::Status, std::to_string(OperatorProtocol::Usage));
        return reply;
    }
    std::string name = request.Get(OperatorProtocol::Name).value_or("");
    PresetAnswers answers;
    if (auto answer = request.Get(OperatorProtocol::Answer)) answers.Answer = PresetAnswers::ParseChoice(*answer);
    answers.Input = request.Get(OperatorProtocol::Input);
    answers.Folder = request.Get(OperatorProtocol::Folder).value_or("");
    std::ostringstream messages, texts;
    HeadlessPorts shown(messages, texts, answers);
    MenuCommands::Outcome outcome = MenuCommands::Outcome::Ran;
    int status = OperatorProtocol::Done;
    try {
        RoutedPorts::Redirect redirect(ports_, shown);
        outcome = Commands.Run(name);
    } catch (...) {
        // A command that fails (a request while another one is dispatched)
        // must not take the gateway down; the operator is told why.
        messages << AppTitle << ": the menu command \"" << name << "\" failed: " << DescribeCurrentError() << "\n";
        status = OperatorProtocol::CommandFailed;
    }
    if (outcome == MenuCommands::Outcome::Unknown) {
        messages << AppTitle << ": there is no menu command named \"" << name << "\"\n";
        status = OperatorProtocol::UnknownCommand;
    } else if (outcome == MenuCommands::Outcome::Refused) {
        messages << AppTitle << ": the menu command \"" << name
                 << "\" is hidden or disabled in the running instance\n";
        status = OperatorProtocol::Refused;
    } else if (outcome == MenuCommands::Outcome::Failed) {
        status = OperatorProtocol::CommandFailed;
    } else if (std::optional<std::string> state = Commands.State(name)) {
        texts << *state << "\n";
    }
    reply.Add(OperatorProtocol::Messages, messages.str());
    reply.Add(OperatorProtocol::Texts, texts.str());
    reply.Add(OperatorProtocol::Status, std::to_string(status));
    return reply;
}

}  // namespace tarn
