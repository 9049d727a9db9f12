#pragma once
#include <functional>
#include <string>

namespace tarn {

// What the service may learn of the connection a SOAP call came on; every
// part may be empty (a caller without a connection, such as a test's).
struct CallLink {
    std::string Peer;              // the caller's address, numeric
    std::function<bool()> Open;    // whether the connection is still open
    // Registers what runs if the connection closes before the call's answer
    // went out whole (a held call: as soon as it closes).
    std::function<void(std::function<void()>)> OnLost;
};

}  // namespace tarn
