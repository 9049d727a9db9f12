#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// What the socket server tells its owner, delivered synchronously from inside
// the socket notification handling. Every handler does nothing by default.
class CSocketServerEvents {
public:
    virtual ~CSocketServerEvents() = default;

    // Connection `SckIndex` received `Data` (every byte received and not yet read).
    virtual void DataArrival(int16_t SckIndex, const std::string& Data, int64_t bytesTotal,
                             const std::string& RemoteIP, const std::string& RemoteHost) {
        (void)SckIndex, (void)Data, (void)bytesTotal, (void)RemoteIP, (void)RemoteHost;
    }
    // A connection (SckIndex 1 or more) or the listener (SckIndex 0) failed.
    virtual void Error(int16_t SckIndex, int32_t Number, const std::string& Description, int32_t Scode,
                       const std::string& source) {
        (void)SckIndex, (void)Number, (void)Description, (void)Scode, (void)source;
    }
    virtual void SocketOpened(int16_t SckIndex, int32_t LocalPort, const std::string& RemoteIP,
                              const std::string& RemoteHost) {
        (void)SckIndex, (void)LocalPort, (void)RemoteIP, (void)RemoteHost;
    }
    // The client closed connection `SckIndex` in order.
    virtual void SocketClosed(int16_t SckIndex, int32_t LocalPort, const std::string& RemoteIP,
                              const std::string& RemoteHost) {
        (void)SckIndex, (void)LocalPort, (void)RemoteIP, (void)RemoteHost;
    }
    virtual void ServerStarted() {}
    virtual void ServerStopped() {}
    virtual void StartFailed() {}
    // A connection was accepted while every connection index was taken; it
    // has been closed at once.
    virtual void ConnectionRefused(int32_t LocalPort, const std::string& RemoteIP, const std::string& RemoteHost) {
        (void)LocalPort, (void)RemoteIP, (void)RemoteHost;
    }
    // A connection from an address the allow list does not hold was closed
    // as it was accepted; it got no connection index.
    virtual void ConnectionNotAllowed(int32_t LocalPort, const std::string& RemoteIP) {
        (void)LocalPort, (void)RemoteIP;
    }
};

}  // namespace tarn
