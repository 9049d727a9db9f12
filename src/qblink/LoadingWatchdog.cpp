#include "qblink/LoadingWatchdog.h"

#include "app/MainFields.h"
#include "app/XmlLayout.h"
#include "platform/Timer.h"
#include "qblink/qbxml.h"

namespace tarn {

LoadingWatchdog::LoadingWatchdog(MainFields& fields, qbxml& session, Timer& tmrLoadingFlag)
    : fields_(fields), session_(session), tmrLoadingFlag_(tmrLoadingFlag) {}

void LoadingWatchdog::oQBXML_Loading() { tmrLoadingFlag_.SetEnabled(true); }

void LoadingWatchdog::oQBXML_Loaded() { tmrLoadingFlag_.SetEnabled(false); }

void LoadingWatchdog::tmrLoadingFlag_Timer() {
    tmrLoadingFlag_.SetEnabled(false);
    if (!session_.IsBusy()) return;
    if (fields_.CurrentSocket < 1) {
        // Only the client whose request waits is told; when no folder request
        // is being served (the connection test, Test Request) nobody waits.
        if (!fields_.CurrentResponseFile.empty()) {
            XmlLayout::WriteErrorFile(fields_.CurrentResponseFile, "99", "Loading Quickbooks");
        }
        return;
    }
    if (sender_) sender_(fields_.CurrentSocket, "ERROR: 99" + std::string(1, static_cast<char>(31)));
}

}  // namespace tarn
