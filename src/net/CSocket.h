#pragma once
#include <cstdint>
#include <memory>
#include <deque>
#include <string>
#include <string_view>

#include "platform/Lifetime.h"

namespace tarn {

class CSocketEvents;
class ISocketServer;
class MSocketSupport;

// An event-driven, non-blocking TCP socket for a program with one thread. It
// never blocks: the loop reports readiness through MSocketSupport, and the
// socket reads into its own receive buffer, writes from its own send buffer
// and notifies its owner, either through the ISocketServer callback with the
// connection index set by SetCallback or, with no callback, through its
// CSocketEvents. Used as a TCP server: listening, accepting, receiving,
// sending and closing.
//
// Operations that fail raise RaisedError with a Windows Sockets number, its
// text and the operation's source ("CSocket.Bind", "CSocket.SendData", ...).
// Failures inside notification handling instead put the socket in the error
// state, destroy it and notify OnError.
//
// Any owner handler may destroy the socket; nothing of it is touched after.
class CSocket {
public:
    // State numbers, numbered as Windows socket controls number them.
    enum StateNumber : int16_t {
        sckClosed = 0,
        sckListening = 2,
        sckConnected = 7,
        sckClosing = 8,
        sckError = 9,
    };
    // The notifications, numbered as Windows Sockets numbers them.
    enum Notification : int32_t {
        FD_READ = 1,
        FD_WRITE = 2,
        FD_ACCEPT = 8,
        FD_CONNECT = 16,
        FD_CLOSE = 32,
    };
    static constexpr int32_t kWrongStateNumber = 40006;
    static constexpr const char* kWrongStateText =
        "Wrong protocol or connection state for the requested transaction or request.";

    explicit CSocket(MSocketSupport& support);
    ~CSocket();
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    // Reports through `callback` with `index` from now on; a null callback
    // sets the index to 0, and the events are raised again.
    void SetCallback(int16_t index, ISocketServer* callback);
    void SetEvents(CSocketEvents* events) { events_ = events; }

    // Binds to `LocalIP` and `LocalPort` (0: one the system picks; LocalPort
    // then tells which). `LocalIP` is an IPv4 or IPv6 address ("::" is every
    // local address of both kinds), a host name looked up now, or empty for
    // every local IPv4 address. A non-empty address and a port above 0 are
    // kept for later binds. A name that is not found raises 11001.
    void Bind(int32_t LocalPort, const std::string& LocalIP);
    // Listens (binding first to the kept port if not bound yet).
    void Listen();
    // Takes over a handle accepted by a listening socket: connected.
    void Accept(int requestID);
    // Queues `data` and sends what the system takes now; the rest goes out on
    // later write readiness. Without a handle fails with 40006.
    void SendData(std::string_view data);
    // SendData that takes the string over instead of copying it: a large
    // reply is sent from its own memory (it fails the same way).
    void SendOwned(std::string&& data);
    void SendString(std::string_view data) { SendData(data); }
    // Takes up to `maxLen` bytes from the front of the receive buffer.
    std::string GetData(size_t maxLen = std::string::npos);
    // Connected: starts an orderly close (state closing); the system is told
    // that nothing more will be sent once the send buffer is empty, and the
    // peer's close ends the socket without OnClose. Otherwise destroys the
    // socket: closed.
    void CloseSocket();

    // Handles one notification; `errorCode` 1 or more reports a failure.
    void PostSocketEvent(int32_t notification, int32_t errorCode);

    int16_t State() const { return state_; }
    int SocketHandle() const { return handle_; }
    int32_t protocol() const { return 0; }
    int32_t LocalPort() const { return localPort_; }
    const std::string& LocalIP() const { return localIP_; }
    const std::string& LocalHostName() const { return localIP_; }
    int32_t RemotePort() const { return remotePort_; }
    const std::string& RemoteHostIP() const { return remoteIP_; }
    const std::string& RemoteHost() const { return remoteIP_; }
    int64_t BytesReceived() const { return bytesReceived_; }
    // Bytes queued by SendData and not yet taken by the system.
    size_t BytesToSend() const { return bytesToSend_; }
    // Pauses reading the connection (no FD_READ until resumed), or resumes it.
    void SetReceiving(bool receiving);
    size_t BytesToRead() const { return receiveBuffer_.size(); }

private:
    struct SendOutcome {
        int64_t sent = 0;
        int64_t remaining = 0;
    };

    // Creates the handle of `family` (AF_INET, AF_INET6) when there is none.
    void EnsureHandle(int family);
    void ReadLocalAddress();
    void ReadPeerAddress();
    void ReadBufferSizes();
    // One receive of at most the system buffer size: bytes received, 0 at the
    // peer's end of data, -1 when nothing is there now.
    int64_t RecvToBuffer();
    // One send of the whole send buffer.
    // Sends what is queued and tells of the progress.
    void SendQueued();
    SendOutcome SendBuffered();
    void ShutdownSending();
    void DestroySocket();
    void DestroyQuietly();
    // Runs `operation`; a RaisedError from it puts the socket in the error
    // state, destroys it and notifies OnError. Returns whether it succeeded.
    template <typename Operation>
    bool Guarded(Operation operation);
    void FailWith(int32_t number, const std::string& description, const std::string& source);
    void HandleRead();
    void HandleWrite();
    void HandleAccept();
    void HandleClose();

    // Notifications to the owner (callback or events).
    void NotifyClose();
    void NotifyConnectionRequest(int requestID);
    void NotifyDataArrival();
    void NotifyError(int32_t number, const std::string& description, const std::string& source);
    void NotifySendComplete();
    void NotifySendProgress(const SendOutcome& outcome);

    MSocketSupport& support_;
    int handle_ = -1;
    int family_ = 0;
    int16_t state_ = sckClosed;
    bool registered_ = false;
    int32_t keptPort_ = 0;
    std::string keptIP_;
    int32_t localPort_ = 0;
    std::string localIP_;
    int32_t remotePort_ = 0;
    std::string remoteIP_;
    int64_t bytesReceived_ = 0;
    // What SendData queued, sent in order with one gathering send call.
    std::deque<std::string> sendQueue_;
    size_t sendOffset_ = 0;  // bytes of the queue's front already sent
    size_t bytesToSend_ = 0;
    std::string receiveBuffer_;
    bool bound_ = false;
    bool sendPending_ = false;
    bool shutdownWhenSent_ = false;
    int32_t sendBufferSize_ = 0;
    int32_t receiveBufferSize_ = 0;
    int16_t callbackIndex_ = 0;
    ISocketServer* callback_ = nullptr;
    CSocketEvents* events_ = nullptr;
    // So a notification can tell its handler destroyed us.
    Lifetime lifetime_;
};

}  // namespace tarn
