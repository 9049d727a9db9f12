#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tarn {

// One connection's state on the socket protocol's side: the text of the
// request it is sending (appended piece by piece up to a size limit, then
// taken whole when its end marker arrives), whether what it still sends is
// ignored (closed or refused by the gateway), and whether its reading is
// paused (too many of its requests wait).
class SocketConnection {
public:
    // Adds `piece` to the request being received; false, and nothing is
    // added, when the request would then have more than `limit` bytes.
    bool Append(std::string_view piece, size_t limit);
    // The request received so far, handed over whole; the connection's next
    // request starts empty.
    std::string TakeRequest();
    // Drops the request received so far and frees its memory.
    void DropRequest();
    // The text of the request being received.
    const std::string& Partial() const { return partial_; }

    bool Ignored() const { return ignored_; }
    // What the connection sends from now on is ignored.
    void Ignore() { ignored_ = true; }

    bool Paused() const { return paused_; }
    // Marks reading as paused; false when it already was.
    bool Pause();
    void Resume() { paused_ = false; }

private:
    std::string partial_;
    bool ignored_ = false;
    bool paused_ = false;
};

}  // namespace tarn
