#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/EventLoop.h"
#include "support/SocketAddressOf.h"

namespace tarn::test {

// A plain client connection to a loopback port, served by the same event
// loop as the server under test: it reads whatever arrives into Received()
// and sends what Send() queued as the peer takes it, so a test drives both
// ends by running the loop until a condition holds.
class LoopbackClient {
public:
    // `host`: an IPv4 or IPv6 address in digits.
    LoopbackClient(EventLoop& loop, int port, const std::string& host = "127.0.0.1") : loop_(loop) {
        socklen_t length = 0;
        sockaddr_storage address = SocketAddressOf(host, port, length);
        fd_ = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), length) < 0)
            throw std::runtime_error("connect failed");
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        loop_.WatchFd(fd_, Interest(), [this](uint32_t events) { OnReady(events); });
    }
    ~LoopbackClient() { Close(); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    void Send(std::string_view data) {
        out_.append(data);
        Flush();
    }
    // Stops reading (the peer's sends then back up) or starts again.
    void SetReading(bool reading) {
        reading_ = reading;
        loop_.ModifyFd(fd_, Interest());
    }
    void ShutdownWrite() { shutdown(fd_, SHUT_WR); }
    // Every Send goes out as its own segment at once, however small.
    void SetNoDelay() {
        int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // Ends the connection with a reset instead of an orderly close.
    void Reset() {
        linger hard{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Close();
    }
    void Close() {
        if (fd_ < 0) return;
        loop_.UnwatchFd(fd_);
        close(fd_);
        fd_ = -1;
    }

    int LocalPort() const {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                                   : reinterpret_cast<sockaddr_in&>(address).sin_port);
    }
    const std::string& Received() const { return in_; }
    // The server's end of data (or a failure) has been seen.
    bool Ended() const { return ended_; }

private:
    uint32_t Interest() const { return (reading_ ? EPOLLIN : 0u) | (out_.empty() ? 0u : EPOLLOUT); }

    void OnReady(uint32_t events) {
        if (events & EPOLLOUT) Flush();
        if (!reading_ || !(events & (EPOLLIN | EPOLLHUP | EPOLLERR))) return;
        char buffer[65536];
        ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got > 0)
            in_.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            End();
    }
    void Flush() {
        while (!out_.empty()) {
            ssize_t sent = send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
            if (sent <= 0) break;
            out_.erase(0, static_cast<size_t>(sent));
        }
        loop_.ModifyFd(fd_, Interest());
    }
    void End() {
        ended_ = true;
        loop_.UnwatchFd(fd_);
    }

    EventLoop& loop_;
    int fd_ = -1;
    bool reading_ = true;
    bool ended_ = false;
    std::string in_;
    std::string out_;
};

// Runs `loop` until `done` holds, for at most a few seconds of real time.
inline bool RunLoopUntil(EventLoop& loop, const std::function<bool()>& done) {
    return loop.RunUntil(done, loop.GetClock().Monotonic() + std::chrono::seconds(10));
}

}  // namespace tarn::test
