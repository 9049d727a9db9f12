#pragma once
#include <cstdint>
#include <string>

namespace tarn {

class ReplySink;

// One request and its origin, made by the transport that took it in and
// handed through the dispatcher and the session.
struct Request {
    // The request text; the dispatcher leaves in it the text actually handled.
    std::string Text;
    // The origin for logs and history: "Socket 3", or the request file's name.
    std::string Label;
    // The socket connection index, 0 for a request that came another way.
    int16_t Socket = 0;
    // Where the answer goes; nullptr when nobody waits (a menu's own request).
    ReplySink* Reply = nullptr;
    // The gateway had this request in hand when it stopped abruptly (killed,
    // or the machine failed): the back end is asked what became of it
    // before it may run.
    bool InHandAtStop = false;
};

}  // namespace tarn
