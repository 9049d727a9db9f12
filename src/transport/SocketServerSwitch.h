#pragma once
#include <functional>
#include <memory>
#include <string>

#include "transport/SocketTransportControl.h"

namespace tarn {

class CSocketServer;
class CSocketServerEvents;
class EventLoop;

// The socket transport's switch over the main window's socket server field
// oSocketServer. The socket protocol plugs in through two calls: one that
// starts its request lists and slots afresh when a server object is made, and
// one that releases them with the server.
class SocketServerSwitch : public SocketTransportControl {
public:
    SocketServerSwitch(EventLoop& loop, std::unique_ptr<CSocketServer>& oSocketServer, CSocketServerEvents* events)
        : loop_(loop), oSocketServer_(oSocketServer), events_(events) {}

    void SetProtocolHooks(std::function<void()> startAfresh, std::function<void()> release) {
        startAfresh_ = std::move(startAfresh);
        release_ = std::move(release);
    }
    // The server listens on this address from then on (the field itself is
    // kept, so a changed setting counts at the next start); empty: all local
    // addresses, which is also what it uses until this is called.
    void ListenOn(const std::string& SocketAddress) { address_ = &SocketAddress; }
    // The addresses allowed to connect, read at each start ([Communication]
    // AllowFrom); empty, or until this is called: all. A list that does not
    // read fails the start.
    void AllowFrom(const std::string& AllowFrom) { allowFrom_ = &AllowFrom; }

    bool HasServer() const override;
    void CreateServer() override;
    bool ServerStarted() const override;
    bool StartServer(int32_t port) override;
    std::string StartFailure() const override { return failure_; }
    void StopServer() override;
    // No new connection is taken; the open ones go on.
    void StopListening();
    void ReleaseServer() override;

private:
    EventLoop& loop_;
    std::unique_ptr<CSocketServer>& oSocketServer_;
    CSocketServerEvents* events_;
    std::function<void()> startAfresh_;
    std::function<void()> release_;
    const std::string* address_ = nullptr;
    const std::string* allowFrom_ = nullptr;
    std::string failure_;
};

}  // namespace tarn
