#include "platform/OperatorServer.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/EventLoop.h"

namespace tarn {

namespace {

bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

}  // namespace

OperatorServer::OperatorServer(EventLoop& loop, int listenFd, Handler handler)
    : loop_(loop), listenFd_(listenFd), handler_(std::move(handler)) {
    loop_.WatchFd(listenFd_, EPOLLIN, [this](uint32_t) { Accept(); });
}

OperatorServer::~OperatorServer() {
    StopListening();
    while (!connections_.empty()) Drop(connections_.begin()->first);
}

void OperatorServer::StopListening() {
    if (listenFd_ < 0) return;
    loop_.UnwatchFd(listenFd_);
    listenFd_ = -1;
}

void OperatorServer::Accept() {
    for (;;) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // nothing more waiting, or a connection that went away
        if (!SameUser(fd)) {
            close(fd);
            continue;
        }
        connections_[fd];
        loop_.WatchFd(fd, EPOLLIN | EPOLLRDHUP, [this, fd](uint32_t) { Read(fd); });
    }
}

void OperatorServer::Read(int fd) {
    Connection& connection = connections_[fd];
    char buffer[4096];
    for (;;) {
        ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got > 0) {
            connection.input.append(buffer, static_cast<size_t>(got));
            if (connection.input.size() > MaxRequestBytes) return Drop(fd);
            continue;
        }
        if (got == 0) return Answer(fd);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) Drop(fd);
        return;
    }
}

void OperatorServer::Answer(int fd) {
    // No more reading: the request is whole. The handler may run nested
    // loops, so nothing of this connection is watched while it runs.
    loop_.UnwatchFd(fd);
    std::optional<OperatorMessage> request = OperatorMessage::Decode(connections_[fd].input);
    if (!request) return Drop(fd);
    connections_[fd].output = handler_(*request).Encode();
    Write(fd);
}

void OperatorServer::Write(int fd) {
    auto found = connections_.find(fd);
    if (found == connections_.end()) return;
    std::string& output = found->second.output;
    while (!output.empty()) {
        ssize_t sent = send(fd, output.data(), output.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            output.erase(0, static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            loop_.WatchFd(fd, EPOLLOUT, [this, fd](uint32_t) { Write(fd); });
            return;
        }
        break;
    }
    Drop(fd);
}

void OperatorServer::Drop(int fd) {
    loop_.UnwatchFd(fd);
    close(fd);
    connections_.erase(fd);
}

}  // namespace tarn
