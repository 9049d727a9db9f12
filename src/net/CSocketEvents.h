#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// The events of a socket that has no callback set: the same notifications as
// ISocketServer, without a connection index. Every handler does nothing by
// default, so an owner overrides only what it listens to.
class CSocketEvents {
public:
    virtual ~CSocketEvents() = default;

    virtual void OnClose() {}
    virtual void OnConnect() {}
    // `requestID` is the handle of a connection already accepted; the owner
    // takes it over (CSocket::Accept) or closes it.
    virtual void OnConnectionRequest(int requestID) { (void)requestID; }
    virtual void OnDataArrival(int64_t bytesTotal) { (void)bytesTotal; }
    virtual void OnError(int32_t Number, const std::string& Description, int32_t Scode, const std::string& source,
                         const std::string& HelpFile, int32_t HelpContext, bool& CancelDisplay) {
        (void)Number, (void)Description, (void)Scode, (void)source, (void)HelpFile, (void)HelpContext,
            (void)CancelDisplay;
    }
    virtual void OnSendComplete() {}
    virtual void OnSendProgress(int64_t bytesSent, int64_t bytesRemaining) { (void)bytesSent, (void)bytesRemaining; }
};

}  // namespace tarn
