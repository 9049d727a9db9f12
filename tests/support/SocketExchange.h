#pragma once
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "support/ListeningPort.h"

namespace tarn::test {

// A MultiValue client's exchange over TCP: the request and the byte 31,
// then the reply up to its byte 31 (a loading notice before it is skipped);
// "<no connection>" when the port does not answer.
inline std::string SocketRequest(int port, const std::string& request,
                                 std::chrono::seconds limit = std::chrono::seconds(30)) {
    constexpr char kEnd = '\x1f';
    const int fd = ConnectLoopback(port, static_cast<long>(limit.count()));
    if (fd < 0) return "<no connection>";
    const std::string framed = request + kEnd;
    send(fd, framed.data(), framed.size(), MSG_NOSIGNAL);
    std::string received;
    char buffer[65536];
    while (true) {
        const size_t end = received.find(kEnd);
        if (end != std::string::npos) {
            if (received.compare(0, end, "ERROR: 99") == 0) {
                received.erase(0, end + 1);
                continue;
            }
            received.resize(end);
            break;
        }
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;  // a child of the test's ended meanwhile
        if (got <= 0) break;
        received.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return received;
}

}  // namespace tarn::test
