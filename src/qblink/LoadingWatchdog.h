#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace tarn {

class Timer;
class qbxml;
struct MainFields;

// The loading watchdog behind tmrLoadingFlag: the session object's Loading
// event enables the one-shot timer, Loaded disables it. When beginning the
// session still runs after the interval, the client whose request is waiting
// is told that QuickBooks is loading: a socket client gets "ERROR: 99" and the
// end marker, a folder client the error response file of its own request
// with code 99. The real answer follows when the request is done.
//
// A session start that failed never raises Loaded, so the timer still fires
// after it; the notice is then not sent, since nobody waits for QuickBooks to
// load any more and the client has had its answer.
class LoadingWatchdog {
public:
    // Sends text to the socket connection of that index.
    using SocketSender = std::function<void(int16_t iSocket, const std::string& sText)>;

    static constexpr int IntervalMs = 5000;

    LoadingWatchdog(MainFields& fields, qbxml& session, Timer& tmrLoadingFlag);

    // The socket transport's way to reach a connection; until it is set a
    // socket client gets no notice.
    void SetSocketSender(SocketSender sender) { sender_ = std::move(sender); }

    void oQBXML_Loading();
    void oQBXML_Loaded();
    void tmrLoadingFlag_Timer();

private:
    MainFields& fields_;
    qbxml& session_;
    Timer& tmrLoadingFlag_;
    SocketSender sender_;
};

}  // namespace tarn
