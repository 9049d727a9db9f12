#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/AddressAllowList.h"
#include "net/CSocketListenEvents.h"
#include "net/ISocketServer.h"
#include "net/MSocketSupport.h"
#include "util/RaisedError.h"

namespace tarn {

class CSocket;
class CSocketListen;
class CSocketServerEvents;
class EventLoop;

// A TCP server on one port that keeps any number of client connections, each
// known by its connection index (1 to 32767), and reports everything that
// happens on them and on the listener as CSocketServerEvents.
//
// A new connection gets the lowest index whose entry is empty or holds a
// socket that has closed or failed; the table grows by one only when there is
// none. A connection that would need an index beyond the highest one is
// closed at once and reported as ConnectionRefused.
//
// Event handlers may call any operation, StopServer included; a socket
// released by such a call is not touched afterwards.
class CSocketServer : private ISocketServer, private CSocketListenEvents {
public:
    static constexpr int32_t kHighestIndex = 32767;

    // `highestIndex` bounds the connection indexes (at most 32767).
    explicit CSocketServer(EventLoop& loop, CSocketServerEvents* events = nullptr,
                           int32_t highestIndex = kHighestIndex);
    ~CSocketServer() override;
    CSocketServer(const CSocketServer&) = delete;
    CSocketServer& operator=(const CSocketServer&) = delete;

    void SetEvents(CSocketServerEvents* events) { events_ = events; }
    // The addresses allowed to connect from now on (an empty list: all).
    void SetAllowList(AddressAllowList allowed) { allowed_ = std::move(allowed); }

    // Listens on `Port` (0: one the system picks) at address `IP` (empty: all
    // local addresses); answers and keeps the outcome as ServerStarted.
    bool StartServer(int32_t Port, const std::string& IP);
    // Why the latest StartServer failed; nothing after one that succeeded.
    std::optional<RaisedError> StartError() const;
    // Stops and releases the listener, closes every connection, raises ServerStopped.
    void StopServer();
    // Stops and releases the listener only: no new connection is taken, the
    // open ones go on.
    void StopListening();
    bool ServerStarted() const { return serverStarted_; }

    // Queue `Data` on connection `SckIndex`; a failure is raised as
    // RaisedError (40006 when the connection has no socket).
    void SendData(const std::string& Data, int16_t SckIndex);
    // Hands the string over to the connection, which sends it from its own memory.
    void SendOwned(std::string&& Data, int16_t SckIndex);
    void SendString(const std::string& Data, int16_t SckIndex);
    void BroadcastData(const std::string& Data);
    // Starts the orderly close of connection `SckIndex`; errors are ignored.
    void CloseSocket(int16_t SckIndex);
    void CloseAllSockets();

    // The highest index of the table, entries of ended connections included.
    int32_t ConnectionCount() const { return static_cast<int32_t>(table_.size()) - 1; }
    // Bytes queued on connection `SckIndex` that the peer has not taken yet
    // (0 for an index without a connection).
    size_t BytesToSend(int16_t SckIndex) const;
    // Some connection still has bytes its peer has not taken.
    bool SendsPending() const;
    // Pauses or resumes reading connection `SckIndex` (nothing for an index
    // without a connection).
    void SetReceiving(int16_t SckIndex, bool receiving);
    std::string GetRemoteHost(int16_t SckIndex) const;
    std::string GetRemoteIP(int16_t SckIndex) const;
    int64_t GetBytesReceived(int16_t SckIndex) const;
    int16_t GetState(int16_t SckIndex) const;
    int32_t ServerPort() const;
    std::string ServerIP() const;
    const std::string& State() const { return state_; }

private:
    // From the connection sockets.
    void OnClose(int16_t SckIndex) override;
    void OnConnect(int16_t SckIndex) override;
    void OnConnectionRequest(int16_t SckIndex, int requestID) override;
    void OnDataArrival(int16_t SckIndex, int64_t bytesTotal) override;
    void OnError(int16_t SckIndex, int32_t Number, const std::string& Description, int32_t Scode,
                 const std::string& source, const std::string& HelpFile, int32_t HelpContext,
                 bool& CancelDisplay) override;
    void OnSendComplete(int16_t SckIndex) override;
    void OnSendProgress(int16_t SckIndex, int64_t bytesSent, int64_t bytesRemaining) override;

    // From the listener.
    bool ConnectionRequest(int SocketHandle, int32_t LocalPort, const std::string& RemoteIP,
                           const std::string& RemoteHost) override;
    void Error(int32_t Number, const std::string& Description, int32_t Scode, const std::string& source) override;
    void ServerListening(bool listening) override;
    void OnClose() override;
    void StartFailed() override;

    std::unique_ptr<CSocketListen> NewListener();
    CSocketServerEvents& Events() const;
    // The socket of connection `SckIndex`, or null.
    CSocket* Connection(int16_t SckIndex) const;
    CSocket& ConnectionOrFail(int16_t SckIndex) const;
    // The lowest reusable index, releasing the dead socket it held; 0 if none.
    int16_t FreeIndex();

    MSocketSupport support_;
    CSocketServerEvents* events_;
    AddressAllowList allowed_;
    int32_t highestIndex_;
    std::unique_ptr<CSocketListen> oListen_;
    std::unique_ptr<CSocketListen> retiredListen_;
    // Entry i holds the socket of connection index i; entry 0 is never used.
    std::vector<std::unique_ptr<CSocket>> table_;
    bool serverStarted_ = false;
    std::string state_;
};

}  // namespace tarn
