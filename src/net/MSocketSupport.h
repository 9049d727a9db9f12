#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Lifetime.h"

namespace tarn {

class CSocket;
class EventLoop;

// What all sockets of one event loop share: the registry that routes the
// loop's readiness reports for each registered handle to its CSocket as the
// socket notifications (FD_READ, FD_WRITE, FD_ACCEPT, FD_CLOSE, or a
// notification carrying an error code), the posting of a notification for
// later delivery, one receive scratch buffer, and the table of error texts.
//
// Readiness is turned into notifications in this order: an error first (the
// socket is then gone), then FD_ACCEPT on a listening handle, FD_CLOSE when
// the peer has closed (FD_READ otherwise), then FD_WRITE. A notification is
// delivered only while the socket that registered the handle is still
// registered, so nothing reaches a socket destroyed by an earlier handler or
// a newer socket that got the same descriptor number.
class MSocketSupport {
public:
    explicit MSocketSupport(EventLoop& loop);
    ~MSocketSupport();
    MSocketSupport(const MSocketSupport&) = delete;
    MSocketSupport& operator=(const MSocketSupport&) = delete;

    EventLoop& Loop() const { return loop_; }

    // Registers `handle` for `socket` and starts watching it for reading. A
    // listening handle reports connection requests; any other reports data,
    // the peer's close and errors.
    void RegisterSocket(int handle, CSocket& socket, bool listening);
    void UnregisterSocket(int handle);
    bool IsRegistered(int handle) const { return registry_.count(handle) != 0; }
    size_t RegisteredCount() const { return registry_.size(); }
    // Asks for write readiness (FD_WRITE) of a registered handle, or stops asking.
    void SetWriteInterest(int handle, bool wanted);
    // Stops watching a connection for data (and for its peer's orderly
    // close, which comes after the data), or starts again: while it is not
    // read, the system holds its peer back once the receive buffer is full.
    void SetReadInterest(int handle, bool wanted);
    // Delivers `notification` to the handle's socket on a later pass of the loop.
    void PostNotification(int handle, int32_t notification);

    // Takes the oldest waiting connection off `listenHandle` and closes it at
    // once. For when accepting fails for want of descriptors: the listener
    // would otherwise stay ready and be reported again on every pass.
    void ShedConnection(int listenHandle);

    // A buffer of at least `size` bytes for one receive call.
    char* ReceiveScratch(size_t size);

    // The Windows Sockets number for a system errno (EWOULDBLOCK 10035,
    // EADDRINUSE 10048, ECONNRESET 10054, ...); 10107 for one without a match.
    static int32_t ErrorNumberFromErrno(int errnoValue);
    // The fixed text of a Windows Sockets number; "Unknown error." otherwise.
    static std::string ErrorDescription(int32_t number);

private:
    struct Registration {
        CSocket* socket;
        uint64_t serial;
        bool listening;
        bool reading = true;
        bool writing = false;
    };

    // The readiness a registration asks the loop for.
    static uint32_t Interest(const Registration& registration);

    void Route(int handle, uint64_t serial, uint32_t events);
    // Hands one notification to the handle's socket if `serial` still owns it.
    bool Deliver(int handle, uint64_t serial, int32_t notification, int32_t errorCode);
    bool Owns(int handle, uint64_t serial) const;

    EventLoop& loop_;
    uint64_t nextSerial_ = 1;
    std::unordered_map<int, Registration> registry_;
    std::vector<char> scratch_;
    // A descriptor held in reserve, given up for a moment by ShedConnection.
    int spareHandle_ = -1;
    // So a posted notification can tell we are gone.
    Lifetime lifetime_;
};

}  // namespace tarn
