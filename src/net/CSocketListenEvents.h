#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// What the listener tells its owner. Every handler does nothing by default,
// except that a connection nobody takes over is closed by the listener.
class CSocketListenEvents {
public:
    virtual ~CSocketListenEvents() = default;

    // A connection was accepted; `SocketHandle` is its handle, which the
    // handler takes over (CSocket::Accept). Answer false to leave it to the
    // listener, which closes it.
    virtual bool ConnectionRequest(int SocketHandle, int32_t LocalPort, const std::string& RemoteIP,
                                   const std::string& RemoteHost) {
        (void)SocketHandle, (void)LocalPort, (void)RemoteIP, (void)RemoteHost;
        return false;
    }
    virtual void Error(int32_t Number, const std::string& Description, int32_t Scode, const std::string& source) {
        (void)Number, (void)Description, (void)Scode, (void)source;
    }
    // Listening began (true) or ended (false).
    virtual void ServerListening(bool listening) { (void)listening; }
    virtual void OnClose() {}
    virtual void StartFailed() {}
};

}  // namespace tarn
