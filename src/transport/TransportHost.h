#pragma once
#include <string>

namespace tarn {

struct Request;

// What the transports need of the gateway above them: its status list and
// logs and the request dispatcher. The application implements it by
// forwarding to the status log and the dispatcher; tests implement it with a
// recording fake.
class TransportHost {
public:
    virtual ~TransportHost() = default;

    // A line in the status list (also copied to the communication log).
    virtual void AddStatus(const std::string& sText) = 0;
    // A line in the communication log, written only while logging is on.
    virtual void WriteCommLog(const std::string& sText) = 0;
    // Whether WriteCommLog would write now; callers skip building a line
    // that would be dropped. True unless the host knows better.
    virtual bool CommLogOn() const { return true; }
    virtual void WriteStatusFile(const std::string& sText) = 0;
    // The dispatcher: 0 means answered, any other value is an error number
    // (below 0 for a back-end failure outside QuickBooks' own numbers).
    // request.Text comes back as the text actually handled.
    virtual float ProcessRequest(Request& request, std::string& sOutXML) = 0;
    // ProcessRequest for a request already taken from its client: an error
    // the dispatch raises comes back as its number, with its description as
    // the answer, so the client still gets one.
    float Dispatch(Request& request, std::string& sOutXML);
    // A request is being dispatched; no second one may start until it returns.
    virtual bool RequestInProgress() const = 0;
};

}  // namespace tarn
