#include "qblink/LoadingWatchdog.h"

#include "platform/Timer.h"
#include "qblink/ReplySink.h"
#include "qblink/Request.h"
#include "qblink/qbxml.h"

namespace tarn {

LoadingWatchdog::LoadingWatchdog(qbxml& session, Timer& tmrLoadingFlag)
    : session_(session), tmrLoadingFlag_(tmrLoadingFlag) {}

void LoadingWatchdog::oQBXML_Loading() { tmrLoadingFlag_.SetEnabled(true); }

void LoadingWatchdog::oQBXML_Loaded() { tmrLoadingFlag_.SetEnabled(false); }

void LoadingWatchdog::tmrLoadingFlag_Timer() {
    tmrLoadingFlag_.SetEnabled(false);
    if (!session_.IsBusy()) return;
    Request* waiting = session_.RequestInHand();
    if (waiting == nullptr || waiting->Reply == nullptr || !waiting->Reply->ClientPresent()) return;
    waiting->Reply->LoadingNotice();
}

}  // namespace tarn
