#pragma once
#include <chrono>
#include <optional>

#include "platform/OperatorMessage.h"

namespace tarn {

// The second start's side of the instance socket: sends one request on a
// connected descriptor, ends its sending, and waits for the whole reply.
class OperatorClient {
public:
    // Takes ownership of the descriptor and closes it.
    explicit OperatorClient(int fd) : fd_(fd) {}
    ~OperatorClient();
    OperatorClient(const OperatorClient&) = delete;
    OperatorClient& operator=(const OperatorClient&) = delete;

    // The reply, or nullopt when the instance did not answer with a whole
    // message within `limit` (no limit when nullopt).
    std::optional<OperatorMessage> Exchange(const OperatorMessage& request,
                                            std::optional<std::chrono::milliseconds> limit);

private:
    int fd_;
};

}  // namespace tarn
