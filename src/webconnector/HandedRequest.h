#pragma once
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace tarn {

// One qbXML request the gateway hands to the Web Connector, and what became
// of it. A request whose answer was lost on the way (its run broke off) is
// in doubt when it can be recovered, else it fails: it is sent again only
// once QuickBooks has said that it did not run it, or when running it again
// changes nothing.
struct HandedRequest {
    enum class State { Queued, Sent, InDoubt, Answered, Failed };

    std::string Request;  // UTF-8
    // Its answer may be recovered after a loss: it carries a message-set ID,
    // or may be sent again as it is.
    bool Recoverable = false;
    State Now = State::Queued;
    MonoTime QueuedAt{};
    MonoTime SentAt{};  // when it was first handed out
    std::vector<std::string> Tickets;  // the runs it was handed to, for a late answer
    std::string Response;  // Answered: UTF-8, as the Web Connector posted it
    std::string HResult;   // Answered: QuickBooks refused the request when not empty
    std::string Message;
    std::string FailureText;  // Failed: why

    bool Finished() const { return Now == State::Answered || Now == State::Failed; }
    bool WasSent() const { return SentAt != MonoTime{}; }
};

}  // namespace tarn
