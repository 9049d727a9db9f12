#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "qblink/ReplySink.h"
#include "qblink/Request.h"
#include "transport/TransportHost.h"

namespace tarn::test {

// The main window as the transports see it, for tests: it records status
// lines, communication-log lines and the requests dispatched, and answers
// each request from a queue of scripted replies (else 0 and "<Rs/>").
class FakeTransportHost : public TransportHost {
public:
    struct Reply {
        float Result = 0;
        std::string OutXML;
    };

    void AddStatus(const std::string& sText) override { Status.push_back(sText); }
    void WriteCommLog(const std::string& sText) override { CommLog.push_back(sText); }
    bool CommLogOn() const override { return LogOn; }
    void WriteStatusFile(const std::string& sText) override { StatusFiles.push_back(sText); }
    float ProcessRequest(Request& request, std::string& sOutXML) override {
        Requests.push_back(request.Text);
        Labels.push_back(request.Label);
        InHandAtStop.push_back(request.InHandAtStop);
        inProgress_ = true;
        InHand = &request;
        if (WhileDispatching) WhileDispatching(request.Text);
        InHand = nullptr;
        inProgress_ = false;
        Reply reply = Replies.empty() ? Reply{0, "<Rs/>"} : Replies.front();
        if (!Replies.empty()) Replies.pop_front();
        if (!reply.OutXML.empty() || reply.Result <= 0) sOutXML = reply.OutXML;
        return reply.Result;
    }
    bool RequestInProgress() const override { return inProgress_ || Busy; }

    // Lines of the communication log that begin with `prefix`.
    std::vector<std::string> CommLogStarting(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const std::string& line : CommLog)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }

    std::deque<Reply> Replies;
    // Runs inside every dispatch, with the request text.
    std::function<void(const std::string& sInXML)> WhileDispatching;
    bool Busy = false;
    bool LogOn = true;

    std::vector<std::string> Status;
    std::vector<std::string> CommLog;
    std::vector<std::string> StatusFiles;
    std::vector<std::string> Requests;
    // The origin of each request dispatched.
    std::vector<std::string> Labels;
    // Whether each was a request an abrupt stop had left in hand.
    std::vector<bool> InHandAtStop;
    // The request being dispatched, while WhileDispatching runs.
    Request* InHand = nullptr;

private:
    bool inProgress_ = false;
};

}  // namespace tarn::test
