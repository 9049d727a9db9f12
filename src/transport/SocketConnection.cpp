#include "transport/SocketConnection.h"

#include <utility>

namespace tarn {

bool SocketConnection::Append(std::string_view piece, size_t limit) {
    if (partial_.size() + piece.size() > limit) return false;
    partial_.append(piece);
    return true;
}

std::string SocketConnection::TakeRequest() { return std::exchange(partial_, std::string()); }

void SocketConnection::DropRequest() { std::string().swap(partial_); }

bool SocketConnection::Pause() { return !std::exchange(paused_, true); }

}  // namespace tarn
