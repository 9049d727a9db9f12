#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "net/CSocket.h"
#include "net/CSocketEvents.h"
#include "util/RaisedError.h"

namespace tarn {

class CSocketListenEvents;
class MSocketSupport;

// The one listening socket of a server. It turns the listening socket's
// events into listener events: a connection request with the accepted
// handle, errors, the start and the end of listening.
class CSocketListen : private CSocketEvents {
public:
    CSocketListen(MSocketSupport& support, CSocketListenEvents& events);
    CSocketListen(const CSocketListen&) = delete;
    CSocketListen& operator=(const CSocketListen&) = delete;

    // Listens on `Port` (0: one the system picks) at address `IP` (empty: all
    // local addresses). On failure raises StartFailed and answers false.
    bool StartListen(int32_t Port, const std::string& IP);
    // Why the latest StartListen failed (number, source, the system's reason);
    // nothing after one that succeeded.
    const std::optional<RaisedError>& StartError() const { return startError_; }
    // Stops listening (errors ignored) and raises ServerListening(false).
    void StopListen();

    bool Listenning() const { return listenning_; }
    // "Listenning" while listening, "Closed" after StopListen, empty before.
    const std::string& State() const { return state_; }
    int32_t ServerPort() const { return oSocket_.LocalPort(); }
    const std::string& ServerIP() const { return oSocket_.LocalIP(); }

private:
    void OnClose() override;
    void OnConnectionRequest(int requestID) override;
    void OnError(int32_t Number, const std::string& Description, int32_t Scode, const std::string& source,
                 const std::string& HelpFile, int32_t HelpContext, bool& CancelDisplay) override;

    CSocketListenEvents& events_;
    CSocket oSocket_;
    bool listenning_ = false;
    std::string state_;
    std::optional<RaisedError> startError_;
};

}  // namespace tarn
