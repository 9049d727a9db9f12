#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace tarn::test {

// A raw client connection to 127.0.0.1:`port` from the loopback address
// `source` (127.0.0.1, 127.0.0.2, ...: every 127/8 address is this machine),
// so that one test can be several peers. Non-blocking once connected.
class RawConnection {
public:
    RawConnection(const std::string& source, int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port));
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~RawConnection() { Close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& bytes) {
        return fd_ >= 0 && send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // Takes what has arrived without waiting; true once the server closed
    // (or reset) the connection.
    bool Drain() {
        if (fd_ < 0) return closed_;
        char buffer[65536];
        while (true) {
            const ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                received_.append(buffer, static_cast<size_t>(got));
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
            return closed_;
        }
    }
    // Waits for the server's close (or `limit`) in this thread; true if it closed.
    bool AwaitClose(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!Drain() && std::chrono::steady_clock::now() < until) {
            pollfd wait{fd_, POLLIN | POLLRDHUP, 0};
            poll(&wait, 1, 20);
        }
        return closed_;
    }
    // Waits for a whole HTTP answer (or the server's close, or `limit`) in
    // this thread; true if a whole answer came.
    bool AwaitAnswer(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!WholeAnswer() && !Drain() && std::chrono::steady_clock::now() < until) {
            pollfd wait{fd_, POLLIN | POLLRDHUP, 0};
            poll(&wait, 1, 20);
        }
        return WholeAnswer();
    }
    // Whether what arrived holds a whole HTTP answer: its header and the
    // body its Content-Length announces.
    bool WholeAnswer() const {
        const size_t end = received_.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const size_t length = received_.find("Content-Length: ");
        if (length == std::string::npos || length > end) return closed_;
        return received_.size() - end - 4 >= std::stoul(received_.substr(length + 16));
    }
    // The body of the answer, once whole; the answer is then taken.
    std::string TakeBody() {
        const size_t end = received_.find("\r\n\r\n");
        std::string body = end == std::string::npos ? "" : received_.substr(end + 4);
        received_.clear();
        return body;
    }
    const std::string& Received() const { return received_; }

private:
    int fd_ = -1;
    bool closed_ = false;
    std::string received_;
};

}  // namespace tarn::test
