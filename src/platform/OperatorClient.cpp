#include "platform/OperatorClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tarn {

OperatorClient::~OperatorClient() {
    if (fd_ >= 0) close(fd_);
}

std::optional<OperatorMessage> OperatorClient::Exchange(const OperatorMessage& request,
                                                        std::optional<std::chrono::milliseconds> limit) {
    std::string bytes = request.Encode();
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t sent = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return std::nullopt;
        at += static_cast<size_t>(sent);
    }
    shutdown(fd_, SHUT_WR);

    auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
    std::string reply;
    char buffer[4096];
    for (;;) {
        int timeoutMs = -1;
        if (limit) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            timeoutMs = static_cast<int>(left.count());
        }
        pollfd waiting{fd_, POLLIN, 0};
        int ready = poll(&waiting, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        ssize_t got = recv(fd_, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        reply.append(buffer, static_cast<size_t>(got));
    }
    return OperatorMessage::Decode(reply);
}

}  // namespace tarn
