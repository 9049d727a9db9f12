#pragma once
#include <string>

#include "platform/Clock.h"

namespace tarn {

// One qbXML request the gateway hands to the Web Connector, and what became
// of it. It is sent at most once: a request given up after it was sent is
// never offered again.
struct HandedRequest {
    enum class State { Queued, Sent, Answered, Failed };

    std::string Request;  // UTF-8
    State Now = State::Queued;
    MonoTime QueuedAt{};
    MonoTime SentAt{};
    std::string Response;  // Answered: UTF-8, as the Web Connector posted it
    std::string HResult;   // Answered: QuickBooks refused the request when not empty
    std::string Message;
    std::string FailureText;  // Failed: why

    bool Finished() const { return Now == State::Answered || Now == State::Failed; }
};

}  // namespace tarn
