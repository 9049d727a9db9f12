#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "qblink/RequestProcessor.h"
#include "webconnector/CallLink.h"
#include "webconnector/HandedRequest.h"
#include "webconnector/LoginThrottle.h"
#include "webconnector/SoapCodec.h"
#include "webconnector/WebConnectorSettings.h"

namespace tarn {

// The Web Connector's protocol from the service's side: the SOAP calls of its
// runs, in their order, and the queue of requests the gateway hands over.
//
// A run begins with a successful authenticate while the gateway wants a
// session (Want), and is live from its first sendRequestXML on. A
// sendRequestXML with nothing to send is held up to HoldSeconds and then
// answered "" with getLastError "NoOp", so the Web Connector pauses 5 seconds
// and calls again: that keeps the run, and QuickBooks' session, alive. Once
// the gateway no longer wants the run (EndRun), the run ends the Web
// Connector's normal way, so that it shows "Ok": the next receiveResponseXML
// is answered 100 (done), and a sendRequestXML (held or new) gets a host
// query whose receiveResponseXML is answered 100; closeConnection follows.
//
// One run at a time: a new log-in replaces the run before it. A request
// whose run broke off before its answer came (a new log-in, connectionError,
// closeConnection) is in doubt when it is recoverable, else it fails; its
// answer is still taken when the old run posts it late.
//
// Every SOAP answer goes out through the Reply given with its call, at once
// or later (a held sendRequestXML, a failed log-in, which is slowed). A call
// whose connection closed before its answer went out (CallLink) leaves the
// request it was to carry queued for the next call.
class WebConnectorService {
public:
    using Reply = std::function<void(std::string body)>;
    using StatusSink = std::function<void(const std::string&)>;

    // The "QuickBooks not reachable" number: the texts the gateway shows for
    // it are those of QuickBooks that is not running.
    static constexpr uint32_t NotReachable = 0x80040416;
    // A request that was lost with the Web Connector.
    static constexpr uint32_t RequestLost = 0x80040401;
    static constexpr const char* ErrorSource = "WebConnector";
    // A run whose Web Connector has made no call for this long (beyond the
    // hold) is taken as gone.
    static constexpr std::chrono::seconds SilenceLimit{30};

    WebConnectorService(EventLoop& loop, WebConnectorSettings settings, StatusSink status = {});
    ~WebConnectorService();
    WebConnectorService(const WebConnectorService&) = delete;
    WebConnectorService& operator=(const WebConnectorService&) = delete;

    // Answers one SOAP call of the Web Connector.
    void Handle(const SoapCall& call, Reply reply, CallLink link = {});

    // Whether the first bytes of a message show it as the receiveResponseXML
    // of the live run's request in hand (it names the run's ticket): only
    // that message may be larger than a few kilobytes.
    bool VouchesFor(std::string_view head) const;
    // Whether the live run has a request in hand, whose answer may be large.
    bool ExpectsAnswer() const { return run_ && inHand_ && !inHand_->Finished(); }
    // Such a message was too large to take: the request in hand fails, and
    // says why.
    void AnswerTooLarge(std::string_view head);
    // A summary of failed log-ins goes into a status line at most this often.
    static constexpr std::chrono::seconds LoginReportEvery{60};

    // The gateway wants a session on `companyFile` ("" the one QuickBooks
    // has open): runs are accepted and kept alive. Clears an earlier
    // ReachFailure.
    void Want(const std::string& companyFile);
    // The gateway's session ended: the run ends at its next call, and no new
    // run is accepted until Want.
    void EndRun();
    // A run has called in and keeps calling.
    bool RunLive() const;
    // connectionError of a run since Want: QuickBooks could not be reached.
    const std::optional<ProcessorError>& ReachFailure() const { return reachFailure_; }

    // Queues a request (UTF-8) for the next sendRequestXML; a held one takes
    // it at once. `recoverable`: a loss of its answer leaves it in doubt
    // instead of failing it.
    std::shared_ptr<HandedRequest> Submit(std::string request, bool recoverable = false);
    // Queues a request in doubt to be sent once more, before any other.
    void Resend(const std::shared_ptr<HandedRequest>& request);
    // A request in doubt is answered with `response` (UTF-8), its answer
    // recovered from QuickBooks.
    void Resolve(const std::shared_ptr<HandedRequest>& request, std::string response);
    // Gives up a request that is not finished: it fails with `why` and is
    // never sent (again). A run that had it in hand ends.
    void GiveUp(const std::shared_ptr<HandedRequest>& request, const std::string& why);
    // A request no longer needed (it changes nothing): it is not sent, and
    // its answer, should it come, is dropped; its run goes on.
    void Forget(const std::shared_ptr<HandedRequest>& request);
    // The live run's ticket; "" without a run.
    std::string RunTicket() const { return run_ ? run_->Ticket : std::string(); }

    // The live run's company file and its host facts (the first
    // sendRequestXML's qbXML response); "" without a run.
    std::string CompanyFile() const { return run_ ? run_->CompanyFile : std::string(); }
    std::string HostFacts() const { return run_ ? run_->HostFacts : std::string(); }

private:
    struct Run {
        std::string Ticket;
        bool Called = false;  // its first sendRequestXML came
        bool Ending = false;
        std::string CompanyFile;
        std::string HostFacts;
        std::string LastError;  // what getLastError answers
        MonoTime LastCall{};
        std::string QbxmlVersion = "1.0";  // the newest QuickBooks takes, as sendRequestXML says
        bool WoundDown = false;            // its closing host query was handed out
    };

    void Authenticate(const SoapCall& call, Reply reply, const CallLink& link);
    void SendRequestXml(const SoapCall& call, Reply reply, const CallLink& link);
    // Holds a sendRequestXML (its `answer` takes the request's text).
    void Hold(Reply answer, const CallLink& link);
    // Hands `request` to the held sendRequestXML, unless its client has gone.
    void HandToHeld(const std::shared_ptr<HandedRequest>& request);
    // A request handed out on a connection that closed before it went out
    // is queued again, first; `firstSend`: no run had it before.
    void TakeBack(const std::shared_ptr<HandedRequest>& request, bool firstSend);
    void ReportLogins();
    void ReceiveResponseXml(const SoapCall& call, Reply reply);
    void GetLastError(const SoapCall& call, Reply reply);
    void ConnectionError(const SoapCall& call, Reply reply);
    void CloseConnection(const SoapCall& call, Reply reply);
    // The run the call's ticket names, touched as called now; nullptr if none.
    Run* RunOf(const SoapCall& call);
    // Answers a held sendRequestXML with "" and `lastError` for getLastError.
    void ReleaseHeld(const std::string& lastError);
    void HoldExpired();
    // Ends the run: a request it had in hand is lost (`why`).
    void DropRun(const std::string& why);
    // A request whose answer was lost with its run: in doubt when
    // recoverable, else failed with `why`.
    void Lose(const std::shared_ptr<HandedRequest>& request, const std::string& why);
    // Answers `reply` (a sendRequestXML of the live run) with the next request.
    void HandOut(std::shared_ptr<HandedRequest> request, const Reply& reply, const CallLink& link = {});
    // Answers `reply` with the host query that ends the run normally.
    void WindDown(const Reply& reply);
    // A receiveResponseXML of a run that is gone: the answer of a request
    // that run had, taken when that request still waits. Whether it was taken.
    bool TakeLateAnswer(const SoapCall& call);
    void Forget(std::deque<std::shared_ptr<HandedRequest>>& from, const std::shared_ptr<HandedRequest>& request);
    void ReplyLater(MonoTime due, Reply reply, std::string body, const CallLink& link);
    void DelayedDue();
    void Status(const std::string& text) const;
    MonoTime Now() const { return loop_.GetClock().Monotonic(); }

    EventLoop& loop_;
    WebConnectorSettings settings_;
    StatusSink status_;
    bool wanted_ = false;
    std::string companyFile_;
    std::optional<Run> run_;
    Reply held_;
    CallLink heldLink_;
    uint64_t heldSerial_ = 0;  // tells a held call's loss from a later one's
    Timer holdTimer_;
    std::deque<std::shared_ptr<HandedRequest>> queue_;
    std::shared_ptr<HandedRequest> inHand_;
    // Requests whose answer was lost and that still wait: in doubt, sent
    // again, or in a later run's hand. A late answer of their old run is taken.
    std::deque<std::shared_ptr<HandedRequest>> lost_;
    std::optional<ProcessorError> reachFailure_;
    LoginThrottle logins_;
    Timer loginReport_;
    // The ticket of a run given up with a request in hand, to tell a late answer.
    std::string givenUpTicket_;
    std::multimap<MonoTime, std::pair<Reply, std::string>> delayed_;
    Timer delayTimer_;
};

}  // namespace tarn
