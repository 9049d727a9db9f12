#include "transport/SocketServerSwitch.h"

#include "net/AddressAllowList.h"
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
    failure_.clear();
    if (!oSocketServer_) return false;
    const std::string address = address_ != nullptr ? *address_ : std::string();
    std::string error;
    std::optional<AddressAllowList> allowed = AddressAllowList::Parse(allowFrom_ ? *allowFrom_ : "", error);
    if (!allowed) {
        failure_ = "[Communication] AllowFrom: " + error;
        return false;
    }
    oSocketServer_->SetAllowList(std::move(*allowed));
    if (oSocketServer_->StartServer(port, address)) return true;
    const std::string where = (address.empty() ? std::string("every IPv4 address") : address) + " port " +
                              std::to_string(port);
    std::optional<RaisedError> why = oSocketServer_->StartError();
    failure_ = why ? why->Description + " (error " + std::to_string(why->Number) + " on " + where + ")"
                   : "cannot listen on " + where;
    return false;
}

void SocketServerSwitch::StopServer() {
    if (oSocketServer_) oSocketServer_->StopServer();
}

void SocketServerSwitch::StopListening() {
    if (oSocketServer_) oSocketServer_->StopListening();
}

void SocketServerSwitch::ReleaseServer() {
    if (release_) release_();
    // This may run inside one of the server's own events: it goes at the
    // loop's next safe point.
    loop_.ReleaseAtSafePoint(std::shared_ptr<CSocketServer>(std::move(oSocketServer_)));
}

}  // namespace tarn
