#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/GatewayComponents.h"
#include "app/HistoryPruner.h"
#include "app/MainFields.h"
#include "app/MenuCommands.h"
#include "app/RequestDispatcher.h"
#include "app/SettingsLoader.h"
#include "app/StatusLog.h"
#include "app/StatusReport.h"
#include "platform/Clock.h"
#include "platform/XmlLayout.h"
#include "platform/FileList.h"
#include "platform/SettingsWriter.h"
#include "platform/Timer.h"
#include "platform/UserSettingsStore.h"
#include "qblink/ProductFacts.h"
#include "qblink/qbxml.h"
#include "qblink/qbxmlEvents.h"
#include "ui/FormWindow.h"
#include "ui/Label.h"
#include "ui/MainMenu.h"
#include "ui/RoutedPorts.h"
#include "ui/SysTrayPort.h"
#include "ui/frmError.h"

namespace tarn {

class CSocketServer;
class EventLoop;
class InstanceMarker;
class SocketTransport;
class clsWatchFolder;
class cCommandLine;
class OperatorMessage;
class OperatorServer;

// Why the main window is being unloaded.
enum class UnloadMode { FormControlMenu, FormCode, AppWindows, AppTaskManager, FormOwner };

// The main window. It owns the shared fields, the session object, the four
// timers and the UI model (menus, status list, label), brings the components
// up in Form_Load and takes them down in Form_QueryUnload. What it is built
// with (the back ends, the front end's ports, tray, editor chooser and loop
// driver) comes from the program through GatewayBuilder. Its handlers keep
// the names of the design and forward to the components in a line or two.
class frmMain : public qbxmlEvents {
public:
    static constexpr const char* AppTitle = "Tarn Server";
    static constexpr const char* DesignCaption = "MultiValue Quickbooks Server";
    static constexpr const char* TrayToolTip = "Tarn Server - MultiValue QuickBooks Gateway";
    static constexpr const char* NoTrayStatus =
        "No notification area on this desktop: the window minimizes to the task bar instead of hiding";

    // `arguments` are the program's command-line arguments, without its name.
    // `backends` are the back ends the program registered ([Quickbooks] Backend
    // chooses among them).
    frmMain(EventLoop& loop, UiPorts& ports, InstanceMarker& marker, std::vector<std::string> arguments,
            const RequestProcessorFactory& backends);
    ~frmMain() override;
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // Registers the program's switches: ini, debug, commmenu, and the
    // operator's menu, answer and input.
    static void DeclareSwitches(cCommandLine& commandLine);

    // Each status line is also handed to this observer (the headless front
    // end prints it).
    void SetStatusShown(StatusList::Listener shown) { statusLog_.lstStatus().SetListener(std::move(shown)); }

    // Chooses the program that lets the operator edit the settings file
    // (Tools > Settings); nullopt when nobody could see it.
    using EditorChooser = std::function<std::optional<std::vector<std::string>>(const std::string& sFile)>;
    void SetEditorChooser(EditorChooser chooser) { editorChooser_ = std::move(chooser); }

    // The desktop front end gives the window its notification-area icon;
    // without one (headless) there is none.
    void SetSysTrayMaker(std::function<std::unique_ptr<SysTrayPort>()> maker) { sysTrayMaker_ = std::move(maker); }

    // Window events. Form_Load answers whether the window loaded completely;
    // after a failure the message has been shown and ExitCode() is non-zero.
    bool Form_Load();
    void Form_Resize();
    void Form_QueryUnload(bool& cancel, UnloadMode mode);
    void Form_Unload();
    // Unloads the window as the given cause would: query, then unload unless
    // cancelled. Once unloaded the loop is told to quit. Any cause but the
    // close box first begins the shutdown (BeginShutdown); while a request
    // is being dispatched, or its reply is not all out (for at most
    // kReplyDrainLimit), the unload waits, unless asked a second time.
    void Unload(UnloadMode mode);
    static constexpr std::chrono::seconds kReplyDrainLimit{30};
    // A second start, or the icon, asked to see the window: restore and show it.
    void ActivateWindow();

    // Menu handlers.
    void mnuFile_Click();
    void mnuFileHide_Click();
    void mnuFileExit_Click();
    void mnuFileTest_Click();
    void mnuFileCloseConnection_Click();
    void mnuToolsSettings_Click();
    void mnuToolsQBFile_Click();
    void mnuToolsStartQB_Click();
    void mnuToolsTest_Click();
    void mnuToolsHist_Click();
    void mnuToolsCommLog_Click();
    void lstStatus_DblClick();

    // What Tools > Settings does once the editor has closed (also on SIGHUP):
    // end the QuickBooks session, close the connection, read the settings.
    // Asked while a request is being dispatched, it waits until that request
    // has been answered, so the session is never closed under it.
    void ReloadSettings();

    void tmrClose_Timer();

    // Notification-area icon events, reported by the front end's tray.
    void oSysTray_MenuClick(int iIndex, const std::string& sKey);
    void oSysTray_SysTrayDoubleClick(int iButton);
    void oSysTray_SysTrayMouseDown(int iButton);
    void tmrLoadingFlag_Timer();

    // Session object events.
    void UpdateStatus(const std::string& text) override;
    void Loading() override;
    void Loaded() override;
    // The idle-disconnect check sleeps while no connection is open.
    void ConnectionChanged(bool bOpen) override;

    void AddStatus(const std::string& text);
    // The dispatcher every transport hands its requests to.
    float ProcessRequest(std::string& sInXML, std::string& sOutXML);

    // Runs a request of a second start (show the window, or run a menu
    // command) and answers with what the command showed.
    OperatorMessage OperatorRequest(const OperatorMessage& request);
    // What -status prints: the gateway as it runs now.
    StatusReport CurrentStatus() const;
    // How many times a transport asked for could not start.
    int TransportStartFailures() const;

    EventLoop& Loop() const { return loop_; }
    StatusLog& Status() { return statusLog_; }
    // Exists once Form_Load has created the session object.
    RequestDispatcher* Dispatcher() { return components_.Dispatcher(); }
    XmlLayout& Layout() { return layout_; }
    frmError& ErrorWindow() { return errorWindow_; }
    // The QuickBooks product facts of the last successful connection test.
    ProductFacts& Products() { return productFacts_; }
    // The socket protocol; exists once Form_Load has started the transports.
    SocketTransport* SocketProtocol() { return components_.Socket(); }
    // The ports every component shows its dialogs through.
    RoutedPorts& Ports() { return ports_; }
    bool Unloaded() const { return unloaded_; }
    // 0 after a normal end; non-zero when start-up failed.
    int ExitCode() const { return exitCode_; }

    MainFields Fields;
    FormWindow Window{DesignCaption};
    MainMenu Menus;
    Label Label1{
        "This program should be running at all times.  If this program is not running, then the MultiValue "
        "database will not be able to update Quickbooks."};
    MenuCommands Commands{Menus};

    std::unique_ptr<SysTrayPort> oSysTray;
    std::unique_ptr<CSocketServer> oSocketServer;

    Timer tmrLoadingFlag;
    Timer tmrSocketProcess;
    Timer tmrClose;
    Timer tmrProcess;

private:
    // The transports' event source and its request files, passed to the
    // folder transport.
    std::unique_ptr<clsWatchFolder> oWatchFolder;
    FileList ProcessList;

    void MarkMainWindow();
    void ApplySwitches();
    void CreateSysTray();
    void AddMenuCommands();
    void LoadFailed(const std::string& sStep);
    // Opens a document with the program registered for its type (Tools >
    // Start Quickbooks when the back end is not the stand-in).
    void OpenWithShell(const std::string& sFile);
    // What the chosen back end is made with.
    RequestProcessorContext BackendContext();
    bool LoadSettings();
    // Closes the gateway as File > Exit does, because its settings file is gone.
    void ExitForMissingSettings();
    // Stops listening and taking folder requests, dispatches no queued
    // request any more and closes the connections whose requests were not
    // dispatched; the request in hand goes on.
    void BeginShutdown();
    // A request is being dispatched, or a reply still goes out.
    bool AnswerOutstanding() const;

    EventLoop& loop_;
    RoutedPorts ports_;
    InstanceMarker& marker_;
    std::vector<std::string> arguments_;
    const RequestProcessorFactory& factory_;
    std::function<std::unique_ptr<SysTrayPort>()> sysTrayMaker_;
    EditorChooser editorChooser_;
    Timer reloadWhenIdle_;
    Timer unloadWhenIdle_;
    UnloadMode pendingUnload_ = UnloadMode::FormCode;
    bool shuttingDown_ = false;
    MonoTime drainUntil_{};
    std::unique_ptr<OperatorServer> operatorServer_;
    SettingsLoader settings_;
    HistoryPruner historyPruner_;
    SettingsWriter settingsWriter_{Fields.SettingsFile};
    UserSettingsStore userSettings_;
    ProductFacts productFacts_;
    frmError errorWindow_;
    XmlLayout layout_;
    StatusLog statusLog_;
    bool unloaded_ = false;
    int exitCode_ = 0;

public:
    // The session object. Declared here so that it goes after the components
    // that work on it and before the status log that hears its last events.
    std::unique_ptr<qbxml> oQBXML;

private:
    GatewayComponents components_;
};

}  // namespace tarn
