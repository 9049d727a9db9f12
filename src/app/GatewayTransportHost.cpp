#include "app/GatewayTransportHost.h"

#include "app/RequestDispatcher.h"
#include "app/StatusLog.h"

namespace tarn {

void GatewayTransportHost::AddStatus(const std::string& sText) { status_.AddStatus(sText); }

void GatewayTransportHost::WriteCommLog(const std::string& sText) { status_.WriteCommLog(sText); }

bool GatewayTransportHost::CommLogOn() const { return status_.CommLogOn(); }

void GatewayTransportHost::WriteStatusFile(const std::string& sText) { status_.WriteStatusFile(sText); }

float GatewayTransportHost::ProcessRequest(Request& request, std::string& sOutXML) {
    float result = 0;
    try {
        result = dispatcher_.ProcessRequest(request, sOutXML);
    } catch (...) {
        ++failed_;
        throw;
    }
    ++(result > 0 ? failed_ : answered_);
    return result;
}

bool GatewayTransportHost::RequestInProgress() const { return dispatcher_.IsBusy(); }

}  // namespace tarn
