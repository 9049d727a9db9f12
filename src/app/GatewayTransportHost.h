#pragma once
#include "transport/TransportHost.h"

namespace tarn {

class RequestDispatcher;
class StatusLog;

// The main window's side of the transports: its status list and logs and
// its request dispatcher.
class GatewayTransportHost : public TransportHost {
public:
    GatewayTransportHost(StatusLog& status, RequestDispatcher& dispatcher) : status_(status), dispatcher_(dispatcher) {}

    void AddStatus(const std::string& sText) override;
    void WriteCommLog(const std::string& sText) override;
    bool CommLogOn() const override;
    void WriteStatusFile(const std::string& sText) override;
    float ProcessRequest(Request& request, std::string& sOutXML) override;
    bool RequestInProgress() const override;

    // Requests of the transports since start: answered, and answered with an
    // error (or not at all, the dispatch having failed).
    long Answered() const { return answered_; }
    long Failed() const { return failed_; }

private:
    StatusLog& status_;
    RequestDispatcher& dispatcher_;
    long answered_ = 0;
    long failed_ = 0;
};

}  // namespace tarn
