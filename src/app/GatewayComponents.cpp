#include "app/GatewayComponents.h"

#include "app/GatewayTransportHost.h"
#include "app/MainFields.h"
#include "app/RequestDispatcher.h"
#include "app/StatusLog.h"
#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "qblink/ConnectionTest.h"
#include "qblink/HostQuery.h"
#include "qblink/LoadingWatchdog.h"
#include "qblink/QuickbooksTools.h"
#include "qblink/qbxml.h"
#include "transport/CommunicationControl.h"
#include "transport/FolderTransport.h"
#include "transport/SocketServerSwitch.h"
#include "transport/SocketTransport.h"

namespace tarn {

GatewayComponents::GatewayComponents(Wiring wiring) : wiring_(std::move(wiring)) {}

GatewayComponents::~GatewayComponents() = default;

void GatewayComponents::MakeQuickbooksCommands(qbxml& session) {
    Wiring& w = wiring_;
    Clock& clock = w.Loop.GetClock();
    dispatcher_ = std::make_unique<RequestDispatcher>(w.Fields, session, w.Status, w.Layout, clock, w.CloseConnection);
    quickbooksTools_ = std::make_unique<QuickbooksTools>(
        w.Fields, w.Writer, session, w.Ports, w.ErrorWindow, clock,
        [this](std::string& sInXML, std::string& sOutXML) { dispatcher_->ProcessRequest(sInXML, sOutXML); },
        w.OpenWithShell);
    hostQuery_ = std::make_unique<HostQuery>(session, w.Products, *quickbooksTools_, w.Status, w.Layout);
    connectionTest_ = std::make_unique<ConnectionTest>(w.Fields, session, *hostQuery_, *quickbooksTools_, w.Products,
                                                       w.Ports, w.ErrorWindow, clock);
    loadingWatchdog_ = std::make_unique<LoadingWatchdog>(session, w.tmrLoadingFlag);
}

void GatewayComponents::MakeTransports() {
    Wiring& w = wiring_;
    transportHost_ = std::make_unique<GatewayTransportHost>(w.Status, *dispatcher_);
    socketTransport_ =
        std::make_unique<SocketTransport>(w.Fields, w.Loop, *transportHost_, w.oSocketServer, w.tmrSocketProcess);
    socketSwitch_ = std::make_unique<SocketServerSwitch>(w.Loop, w.oSocketServer, &socketTransport_->ServerEvents());
    socketSwitch_->SetProtocolHooks([this] { socketTransport_->StartAfresh(); },
                                    [this] { socketTransport_->Release(); });
    socketSwitch_->ListenOn(w.Fields.SocketAddress);
    socketSwitch_->AllowFrom(w.Fields.AllowFrom);
    folderTransport_ = std::make_unique<FolderTransport>(w.Fields, w.Loop, w.Ports, *transportHost_, w.tmrProcess,
                                                         w.oWatchFolder, w.ProcessList);
    communications_ = std::make_unique<CommunicationControl>(w.Fields, w.Writer, w.Menus, w.Ports, *transportHost_,
                                                             *socketSwitch_, w.tmrSocketProcess, *folderTransport_);
    w.tmrProcess.SetHandler([this] { folderTransport_->tmrProcess_Timer(); });
    // A socket request waits while a folder pass runs, even between its files.
    socketTransport_->SetMayDispatch([this] { return !folderTransport_->PassRunning(); });
    w.tmrSocketProcess.SetHandler([this] { socketTransport_->tmrSocketProcess_Timer(); });
}

}  // namespace tarn
