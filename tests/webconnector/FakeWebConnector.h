#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "webconnector/SoapCodec.h"
#include "webconnector/WebConnectorService.h"

namespace tarn::test {

// The Web Connector's side of a run against a WebConnectorService, driven by
// the test's loop: it makes the calls in the real one's order, each on a
// later pass, and pauses 5 seconds of loop time after "NoOp". Every call and
// its answer are kept in Log as "method -> answer".
class FakeWebConnector {
public:
    struct Answer {
        std::string Response;
        std::string HResult;
        std::string Message;
    };
    // How QuickBooks answers a request; nullopt: the Web Connector vanishes
    // with the request in hand.
    using QuickBooks = std::function<std::optional<Answer>(const std::string& request)>;

    FakeWebConnector(EventLoop& loop, WebConnectorService& service, QuickBooks quickbooks)
        : loop_(loop), service_(service), quickbooks_(std::move(quickbooks)),
          pause_(loop, 5000, false, [this] {
              pause_.SetEnabled(false);
              SendRequest();
          }) {}

    std::string Password = "secret";
    std::string HostFacts = "<HostRet><ProductName>QuickBooks Pro 2008</ProductName></HostRet>";
    std::string CompanyFile = "C:\\Books\\Acme.QBW";
    std::string Peer;  // the address its calls come from
    std::string UserName = "tarn";
    // connectionError instead of the first sendRequestXML.
    bool CannotReachQuickBooks = false;
    // >0: after posting this many answers it makes no further call (vanishes).
    int LeaveAfterAnswers = 0;

    std::vector<std::string> Log;
    std::vector<std::string> Requests;
    std::vector<std::string> LoginAnswer;
    bool Ended = false;

    // Begins a run on the next pass.
    void Start() {
        loop_.Post([this] {
            Call("authenticate", {{"strUserName", UserName}, {"strPassword", Password}},
                 [this](const std::vector<std::string>& answer) {
                     LoginAnswer = answer;
                     ticket_ = answer.at(0);
                     if (answer.at(1) == "nvu" || answer.at(1) == "none") {
                         Ended = true;
                     } else if (CannotReachQuickBooks) {
                         Call("connectionError", {{"ticket", ticket_}, {"hresult", "0x80040408"}, {"message", "Could not start QuickBooks."}},
                              [this](const std::vector<std::string>&) { Close(); });
                     } else {
                         first_ = true;
                         SendRequest();
                     }
                 });
        });
    }

    // One call as the Web Connector makes it; `then` gets the answer's values.
    void Call(const std::string& method, std::vector<std::pair<std::string, std::string>> params,
              std::function<void(const std::vector<std::string>&)> then) {
        service_.Handle(SoapCall{method, std::move(params)}, [this, method, then](std::string body) {
            const std::vector<std::string> values = SoapCodec::ParseResult(body);
            std::string shown;
            for (const std::string& value : values) shown += (shown.empty() ? "" : "|") + value;
            Log.push_back(method + " -> " + shown);
            loop_.Post([then, values] { then(values); });
        }, CallLink{Peer, {}, {}});
    }

private:
    void SendRequest() {
        Call("sendRequestXML",
             {{"ticket", ticket_}, {"strHCPResponse", first_ ? HostFacts : ""}, {"strCompanyFileName", CompanyFile},
              {"qbXMLCountry", "US"}, {"qbXMLMajorVers", "13"}, {"qbXMLMinorVers", "0"}},
             [this](const std::vector<std::string>& answer) {
                 first_ = false;
                 const std::string request = answer.at(0);
                 if (request.empty()) {
                     Call("getLastError", {{"ticket", ticket_}}, [this](const std::vector<std::string>& last) {
                         if (last.at(0) == "NoOp") {
                             pause_.SetEnabled(true);
                         } else {
                             Close();
                         }
                     });
                     return;
                 }
                 Requests.push_back(request);
                 std::optional<Answer> done = quickbooks_(request);
                 if (!done) return;  // vanished
                 Call("receiveResponseXML",
                      {{"ticket", ticket_}, {"response", done->Response}, {"hresult", done->HResult}, {"message", done->Message}},
                      [this](const std::vector<std::string>& progress) {
                          if (++answered_ == LeaveAfterAnswers) return;
                          if (std::stoi(progress.at(0)) >= 100) {
                              Close();
                          } else {
                              SendRequest();
                          }
                      });
             });
    }

    void Close() {
        Call("closeConnection", {{"ticket", ticket_}}, [this](const std::vector<std::string>&) { Ended = true; });
    }

    EventLoop& loop_;
    WebConnectorService& service_;
    QuickBooks quickbooks_;
    Timer pause_;
    std::string ticket_;
    bool first_ = true;
    int answered_ = 0;
};

}  // namespace tarn::test
