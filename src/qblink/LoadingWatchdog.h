#pragma once
#include <cstdint>

namespace tarn {

class Timer;
class qbxml;

// The loading watchdog behind tmrLoadingFlag: the session object's Loading
// event enables the one-shot timer, Loaded disables it. When beginning the
// session still runs after the interval, the client whose request is in the
// session's hand is told, through that request's reply sink, that QuickBooks
// is loading (a socket client gets "ERROR: 99" and the end marker, a folder
// client the error response file of its own request with code 99). The real
// answer follows when the request is done.
//
// A session start that failed never raises Loaded, so the timer still fires
// after it; the notice is then not sent, since nobody waits for QuickBooks to
// load any more and the client has had its answer. Nor is it sent when no
// request is in hand (the connection test), nobody waits for its answer, or
// its client has gone.
class LoadingWatchdog {
public:
    static constexpr int IntervalMs = 5000;

    LoadingWatchdog(qbxml& session, Timer& tmrLoadingFlag);

    void oQBXML_Loading();
    void oQBXML_Loaded();
    void tmrLoadingFlag_Timer();

private:
    qbxml& session_;
    Timer& tmrLoadingFlag_;
};

}  // namespace tarn
