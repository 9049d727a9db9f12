#pragma once
#include <ostream>
#include <string>

namespace tarn {

// The Web Connector's side of the protocol, for Linux: one run against the
// gateway's endpoint in the Web Connector's call order, with the stand-in's
// company file as QuickBooks. serverVersion, clientVersion, authenticate;
// then sendRequestXML (the first with the host facts) / receiveResponseXML
// until the gateway has no more, pausing after each "NoOp"; connectionError
// when the company file cannot be opened; closeConnection.
class WebConnectorClient {
public:
    struct Options {
        std::string Url;
        std::string UserName;
        std::string Password;
        std::string CompanyFile;   // used when the gateway names none
        std::string CaFile;        // certificates to trust besides the system's
        int PauseSeconds = 5;      // the pause after "NoOp"
        int LeaveAfter = 0;        // >0: leave without answering the request of that number
        int LeaveAfterRun = 0;     // >0: run the request of that number in QuickBooks, then leave without answering
        long TimeoutSeconds = 600; // one call's limit
    };

    // Outcome of a run, the exit status of `tarn-qbsim connect`.
    enum Result { Done = 0, Failed = 1, Refused = 2, Left = 3 };

    explicit WebConnectorClient(Options options) : options_(std::move(options)) {}

    // Runs one run; progress on `out`, failures on `err`.
    Result RunOnce(std::ostream& out, std::ostream& err);

private:
    Options options_;
};

}  // namespace tarn
