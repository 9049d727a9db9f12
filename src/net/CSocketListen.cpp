#include "net/CSocketListen.h"

#include <unistd.h>

#include "net/CSocketListenEvents.h"
#include "util/RaisedError.h"

namespace tarn {

CSocketListen::CSocketListen(MSocketSupport& support, CSocketListenEvents& events)
    : events_(events), oSocket_(support) {
    oSocket_.SetEvents(this);
}

bool CSocketListen::StartListen(int32_t Port, const std::string& IP) {
    startError_.reset();
    try {
        oSocket_.CloseSocket();
        oSocket_.Bind(Port, IP);
        oSocket_.Listen();
    } catch (const RaisedError& error) {
        startError_ = error;
        events_.StartFailed();
        return false;
    }
    if (oSocket_.State() != CSocket::sckListening) {
        startError_ = RaisedError(CSocket::kWrongStateNumber, "CSocket.Listen", CSocket::kWrongStateText);
        events_.StartFailed();
        return false;
    }
    state_ = "Listenning";
    listenning_ = true;
    events_.ServerListening(true);
    return true;
}

void CSocketListen::StopListen() {
    try {
        oSocket_.CloseSocket();
    } catch (const RaisedError&) {
        // Stopping goes on: the handle is released either way.
    }
    state_ = "Closed";
    listenning_ = false;
    events_.ServerListening(false);
}

void CSocketListen::OnClose() { events_.OnClose(); }

void CSocketListen::OnConnectionRequest(int requestID) {
    if (!events_.ConnectionRequest(requestID, oSocket_.LocalPort(), oSocket_.RemoteHostIP(), oSocket_.RemoteHost()))
        close(requestID);
}

void CSocketListen::OnError(int32_t Number, const std::string& Description, int32_t Scode, const std::string& source,
                            const std::string& HelpFile, int32_t HelpContext, bool& CancelDisplay) {
    (void)HelpFile, (void)HelpContext, (void)CancelDisplay;
    listenning_ = false;
    events_.Error(Number, Description, Scode, source);
}

}  // namespace tarn
