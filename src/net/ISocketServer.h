#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// The callback through which a connection socket reports to its server. Every
// call passes the connection index the server gave the socket (SetCallback),
// so one object can serve any number of sockets.
class ISocketServer {
public:
    virtual ~ISocketServer() = default;

    // The peer closed the connection in order; buffered data was delivered first.
    virtual void OnClose(int16_t SckIndex) = 0;
    virtual void OnConnect(int16_t SckIndex) = 0;
    virtual void OnConnectionRequest(int16_t SckIndex, int requestID) = 0;
    // `bytesTotal` is the size of the whole receive buffer.
    virtual void OnDataArrival(int16_t SckIndex, int64_t bytesTotal) = 0;
    // The socket failed and is already destroyed. `source` names the
    // notification (decimal) or the operation that failed.
    virtual void OnError(int16_t SckIndex, int32_t Number, const std::string& Description, int32_t Scode,
                         const std::string& source, const std::string& HelpFile, int32_t HelpContext,
                         bool& CancelDisplay) = 0;
    // Everything queued by SendData has been taken by the system.
    virtual void OnSendComplete(int16_t SckIndex) = 0;
    virtual void OnSendProgress(int16_t SckIndex, int64_t bytesSent, int64_t bytesRemaining) = 0;
};

}  // namespace tarn
