#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// The switch of the socket transport as the communication control sees it:
// the server object and the request lists of the socket protocol behind it.
// The socket transport implements it.
class SocketTransportControl {
public:
    virtual ~SocketTransportControl() = default;

    // There is a socket server object.
    virtual bool HasServer() const = 0;
    // Creates the server object and starts the protocol afresh: no slots,
    // empty request lists, no current socket.
    virtual void CreateServer() = 0;
    virtual bool ServerStarted() const = 0;
    // Listens on `port` on all local addresses; answers whether it could.
    virtual bool StartServer(int32_t port) = 0;
    // Why the latest StartServer failed, as the operator is told it (the
    // system's reason, the address and port); "" when it is not known.
    virtual std::string StartFailure() const { return ""; }
    virtual void StopServer() = 0;
    // Releases the request lists and the server object.
    virtual void ReleaseServer() = 0;
};

}  // namespace tarn
