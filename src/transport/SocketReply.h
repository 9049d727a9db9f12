#pragma once
#include <cstdint>
#include <string>

#include "qblink/ReplySink.h"

namespace tarn {

class SocketTransport;

// The reply sink of a socket request: the connection it came on, for as
// long as that connection lasts (its index may go to a new client after it
// ends, so a connection that ended is never written to again).
class SocketReply : public ReplySink {
public:
    SocketReply(SocketTransport& transport, int16_t SckIndex) : transport_(transport), sckIndex_(SckIndex) {}

    // The reply frame (header, blocks, end marker) or the error form; nothing
    // when the connection has ended meanwhile.
    void Answer(float result, std::string& sOutXML) override;
    void LoadingNotice() override;
    bool ClientPresent() const override;

private:
    SocketTransport& transport_;
    int16_t sckIndex_;
};

}  // namespace tarn
