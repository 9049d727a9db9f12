#include "transport/SocketServerSwitch.h"

#include "net/CSocketServer.h"
#include "platform/EventLoop.h"

namespace tarn {

bool SocketServerSwitch::HasServer() const { return oSocketServer_ != nullptr; }

void SocketServerSwitch::CreateServer() {
    oSocketServer_ = std::make_unique<CSocketServer>(loop_, events_);
    if (startAfresh_) startAfresh_();
}

bool SocketServerSwitch::ServerStarted() const { return oSocketServer_ && oSocketServer_->ServerStarted(); }

bool SocketServerSwitch::StartServer(int32_t port) {
    return oSocketServer_ && oSocketServer_->StartServer(port, address_ != nullptr ? *address_ : std::string());
}

void SocketServerSwitch::StopServer() {
    if (oSocketServer_) oSocketServer_->StopServer();
}

void SocketServerSwitch::ReleaseServer() {
    if (release_) release_();
    // This may run inside one of the server's own events: it goes at the
    // loop's next safe point.
    loop_.ReleaseAtSafePoint(std::shared_ptr<CSocketServer>(std::move(oSocketServer_)));
}

}  // namespace tarn
