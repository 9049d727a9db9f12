#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/EventLoop.h"
#include "qblink/RequestProcessor.h"
#include "webconnector/SoapEndpoint.h"
#include "webconnector/WebConnectorService.h"
#include "webconnector/WebConnectorSettings.h"

namespace tarn {

// The back end that reaches a real QuickBooks through the QuickBooks Web
// Connector: the six request-processor operations over the runs of
// WebConnectorService. Every wait lets the event loop run.
//
// - OpenConnection makes the gateway want a run; BeginSession takes a live
//   run or waits up to WaitSeconds for one to call in. connectionError or the
//   wait passing fail it with NotReachable.
// - ProcessRequest hands the request to the next (or the held)
//   sendRequestXML and waits for its receiveResponseXML; a request no run
//   took within WaitSeconds fails with NotReachable unsent. A request that
//   changes data goes with a newMessageSetID (unless the client marked its
//   message set itself). When its run breaks off before the answer comes,
//   the next run asks QuickBooks about that set (oldMessageSetID): its kept
//   answer is the request's answer, a set QuickBooks did not run is sent
//   once more; a request that changes nothing is simply sent again. Within
//   ResponseSeconds of its first sending, else it fails with RequestLost,
//   saying whether QuickBooks did it, and is not sent again. An hresult from
//   QuickBooks is the call's ProcessorError.
// - CheckMessageSet asks QuickBooks about a set on the next run; OutcomeOf
//   asks it about the request's own newMessageSetID (unknown without one).
// - EndSession and CloseConnection end the run.
class WebConnectorProcessor : public RequestProcessor {
public:
    using StatusSink = WebConnectorService::StatusSink;

    // Over a service of the caller's (tests drive its calls).
    WebConnectorProcessor(EventLoop& loop, WebConnectorService& service, const WebConnectorSettings& settings,
                          StatusSink status = {});
    // The back end as the program makes it: the [WebConnector] settings of
    // `settingsFile`, the service and its endpoint, listening at once. Throws
    // std::runtime_error with a text for the operator when it cannot listen,
    // or would listen off this machine without a certificate.
    static std::shared_ptr<WebConnectorProcessor> Create(EventLoop& loop, const std::string& settingsFile,
                                                         StatusSink status = {});
    ~WebConnectorProcessor() override;

    void OpenConnection(const std::string& sAppID, const std::string& sAppName) override;
    std::string BeginSession(const std::string& sCompanyFileName, int32_t iMode) override;
    std::string ProcessRequest(const std::string& sTicket, const std::string& sRequest) override;
    std::string GetCurrentCompanyFileName(const std::string& sTicket) override;
    void EndSession(const std::string& sTicket) override;
    void CloseConnection() override;
    MessageSetOutcome CheckMessageSet(const std::string& sTicket, const std::string& sMessageSetId,
                                      const std::string& sQbxmlVersion) override;
    MessageSetOutcome OutcomeOf(const std::string& sTicket, const std::string& sRequest) override;
    // A session start or a request that waits for a run fails at once with
    // Stopping; a request the Web Connector has is waited for StopGrace more.
    void BeginShutdown() override;
    static constexpr const char* Stopping = "The gateway is stopping: the request was not sent to QuickBooks";
    static constexpr std::chrono::seconds StopGrace{20};

    // The port the endpoint listens on; 0 without one.
    uint16_t Port() const { return endpoint_ ? endpoint_->Port() : 0; }

private:
    WebConnectorProcessor(EventLoop& loop, std::unique_ptr<WebConnectorService> service,
                          const WebConnectorSettings& settings);
    void RequireSession(const std::string& ticket) const;
    // Waits for a live run up to WaitSeconds; throws NotReachable if none comes.
    void AwaitRun();
    using Known = MessageSetOutcome::Known;
    // Waits until `request` is finished, given up or in doubt; `known`:
    // whether QuickBooks did it, for the text of a request given up.
    void AwaitAnswer(const std::shared_ptr<HandedRequest>& request, Known known);
    // One step of recovering a request in doubt by its message set: its
    // answer, its sending once more, or (QuickBooks not askable) waiting for
    // the next run; given up once ResponseSeconds have passed.
    void Recover(const std::shared_ptr<HandedRequest>& request, const std::string& setId, const std::string& version,
                 Known& known);
    // QuickBooks' word on set `setId`, asked on the next run until
    // `deadline`; Unknown when `watched` finishes meanwhile.
    MessageSetOutcome AskQuickBooks(const std::string& setId, const std::string& version,
                                    const std::shared_ptr<HandedRequest>& watched, MonoTime deadline);
    std::string LostText(Known known) const;
    void Status(const std::string& text) const {
        if (status_) status_(text);
    }
    MonoTime Now() const { return loop_.GetClock().Monotonic(); }

    EventLoop& loop_;
    // Declared before the service: the service, holding the endpoint's
    // pending answers, goes first.
    std::unique_ptr<SoapEndpoint> endpoint_;
    std::unique_ptr<WebConnectorService> ownedService_;
    WebConnectorService& service_;
    std::chrono::seconds wait_;
    std::chrono::seconds response_;
    bool connected_ = false;
    std::optional<MonoTime> stoppingSince_;
    std::string ticket_;
    StatusSink status_;
};

}  // namespace tarn
