#pragma once
#include <functional>
#include <memory>
#include <string>

namespace tarn {

class CSocketServer;
class CommunicationControl;
class ConnectionTest;
class EventLoop;
class FileList;
class FolderTransport;
class GatewayTransportHost;
class HostQuery;
class LoadingWatchdog;
class MainMenu;
class ProductFacts;
class QuickbooksTools;
class RequestDispatcher;
class SettingsWriter;
class SocketServerSwitch;
class SocketTransport;
class StatusLog;
class Timer;
class UiPorts;
class XmlLayout;
class clsWatchFolder;
class frmError;
class qbxml;
struct MainFields;

// The gateway's components and how they are wired to each other and to what
// the main window owns (its fields, services, timers and event sources).
// They are made in two steps, as the window loads, and go in the reverse
// order of their making, all before the window's session object and
// services they work on.
class GatewayComponents {
public:
    // What the components are made with; all of it outlives them.
    struct Wiring {
        MainFields& Fields;
        EventLoop& Loop;
        UiPorts& Ports;
        SettingsWriter& Writer;
        frmError& ErrorWindow;
        StatusLog& Status;
        XmlLayout& Layout;
        ProductFacts& Products;
        MainMenu& Menus;
        Timer& tmrLoadingFlag;
        Timer& tmrSocketProcess;
        Timer& tmrProcess;
        std::unique_ptr<CSocketServer>& oSocketServer;
        std::unique_ptr<clsWatchFolder>& oWatchFolder;
        FileList& ProcessList;
        // File > Close Connection, as the menu runs it.
        std::function<void()> CloseConnection;
        // Opens a document with the program registered for its type.
        std::function<void(const std::string& sFile)> OpenWithShell;
    };

    explicit GatewayComponents(Wiring wiring);
    ~GatewayComponents();
    GatewayComponents(const GatewayComponents&) = delete;
    GatewayComponents& operator=(const GatewayComponents&) = delete;

    // The dispatcher, the connection test, the host query, the QuickBooks
    // tools and the loading watchdog, all working on `session`.
    void MakeQuickbooksCommands(qbxml& session);
    // The folder and socket transports and the communication type control;
    // after MakeQuickbooksCommands.
    void MakeTransports();

    // Each is null until the step that makes it.
    RequestDispatcher* Dispatcher() const { return dispatcher_.get(); }
    QuickbooksTools* Tools() const { return quickbooksTools_.get(); }
    ConnectionTest* Test() const { return connectionTest_.get(); }
    LoadingWatchdog* Watchdog() const { return loadingWatchdog_.get(); }
    GatewayTransportHost* TransportHost() const { return transportHost_.get(); }
    SocketTransport* Socket() const { return socketTransport_.get(); }
    SocketServerSwitch* SocketSwitch() const { return socketSwitch_.get(); }
    FolderTransport* Folder() const { return folderTransport_.get(); }
    CommunicationControl* Communications() const { return communications_.get(); }

private:
    Wiring wiring_;
    // In the order of their making, so they go in the reverse order.
    std::unique_ptr<RequestDispatcher> dispatcher_;
    std::unique_ptr<QuickbooksTools> quickbooksTools_;
    std::unique_ptr<HostQuery> hostQuery_;
    std::unique_ptr<ConnectionTest> connectionTest_;
    std::unique_ptr<LoadingWatchdog> loadingWatchdog_;
    std::unique_ptr<GatewayTransportHost> transportHost_;
    std::unique_ptr<SocketTransport> socketTransport_;
    std::unique_ptr<SocketServerSwitch> socketSwitch_;
    std::unique_ptr<FolderTransport> folderTransport_;
    std::unique_ptr<CommunicationControl> communications_;
};

}  // namespace tarn
