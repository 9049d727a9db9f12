#include "webconnector/WebConnectorService.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/ProgramVersion.h"
#include "webconnector/PasswordHash.h"
#include "webconnector/RandomToken.h"

namespace tarn {

namespace {

constexpr const char* kNoOp = "NoOp";
constexpr const char* kClosing = "The gateway has no more requests for QuickBooks in this run.";
// closeConnection's answer, which the Web Connector shows as the run's status.
constexpr const char* kRunComplete = "OK";
constexpr const char* kUnknownTicket = "The gateway does not know this session ticket; log in again.";
constexpr int kMoreToCome = 50;
constexpr int kRunDone = 100;
constexpr int kAskLastError = -1;
constexpr int kMaxLoginDelaySeconds = 16;

int IntervalMs(std::chrono::steady_clock::duration duration) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return static_cast<int>(std::clamp<int64_t>(ms, 1, 24 * 3600 * 1000));
}

// The major version of a Web Connector's version text "2.3.0.207".
int MajorVersion(const std::string& version) {
    int major = 0;
    std::from_chars(version.data(), version.data() + version.size(), major);
    return major;
}

// The product a host query answer names, for the status line.
std::string ProductOf(const std::string& hostFacts) {
    const std::string open = "<ProductName>";
    size_t start = hostFacts.find(open);
    if (start == std::string::npos) return "QuickBooks";
    start += open.size();
    return hostFacts.substr(start, hostFacts.find('<', start) - start);
}

}  // namespace

WebConnectorService::WebConnectorService(EventLoop& loop, WebConnectorSettings settings, StatusSink status)
    : loop_(loop), settings_(std::move(settings)), status_(std::move(status)),
      holdTimer_(loop, settings_.HoldSeconds * 1000, false, [this] { HoldExpired(); }),
      delayTimer_(loop, 1000, false, [this] { DelayedDue(); }) {}

WebConnectorService::~WebConnectorService() {
    for (const auto& request : queue_) request->Now = HandedRequest::State::Failed;
    if (inHand_) inHand_->Now = HandedRequest::State::Failed;
}

void WebConnectorService::Status(const std::string& text) const {
    if (status_) status_(text);
}

void WebConnectorService::Handle(const SoapCall& call, Reply reply) {
    const std::string& method = call.Method;
    if (method == "serverVersion") {
        reply(SoapCodec::StringResult(method, "Tarn Server " + ProgramVersion::Text()));
    } else if (method == "clientVersion") {
        const bool tooOld = MajorVersion(call.Param("strVersion")) < 2;
        reply(SoapCodec::StringResult(
            method, tooOld ? "E:Tarn Server needs QuickBooks Web Connector 2.0 or later; please install a newer one."
                           : ""));
    } else if (method == "authenticate") {
        Authenticate(call, std::move(reply));
    } else if (method == "sendRequestXML") {
        SendRequestXml(call, std::move(reply));
    } else if (method == "receiveResponseXML") {
        ReceiveResponseXml(call, std::move(reply));
    } else if (method == "getLastError") {
        GetLastError(call, std::move(reply));
    } else if (method == "connectionError") {
        ConnectionError(call, std::move(reply));
    } else if (method == "closeConnection") {
        CloseConnection(call, std::move(reply));
    } else {
        reply(SoapCodec::Fault(SoapFault("Client", "Unknown method " + method)));
    }
}

void WebConnectorService::Authenticate(const SoapCall& call, Reply reply) {
    const std::string user = call.Param("strUserName");
    const std::string ticket = RandomToken::Hex128();
    // While the penalty of a failure runs, log-ins are refused without the
    // (slow) check, so that parallel guesses neither get through faster nor
    // keep the gateway's thread hashing.
    const bool penalised = Now() < penaltyUntil_;
    const bool known = !settings_.UserName.empty() && user == settings_.UserName;
    // The hash is computed for an unknown user too, so both fail alike.
    const bool passwordOk = !penalised && PasswordHash::Verify(call.Param("strPassword"), settings_.PasswordHash);
    if (!known || !passwordOk) {
        ++failedLogins_;
        Status(settings_.PasswordHash.empty()
                   ? "Web Connector log-in refused: no password is set (run tarn-server -setpassword)"
                   : "Web Connector log-in refused for user \"" + user + "\"");
        // Repeated failures wait longer for their answer: 1, 2, 4 ... 16 seconds.
        const int delay = std::min(kMaxLoginDelaySeconds, 1 << std::min(failedLogins_ - 1, 4));
        penaltyUntil_ = Now() + std::chrono::seconds(delay);
        ReplyLater(penaltyUntil_, std::move(reply), SoapCodec::ArrayResult(call.Method, {ticket, "nvu"}));
        return;
    }
    failedLogins_ = 0;
    if (!wanted_) {
        reply(SoapCodec::ArrayResult(call.Method, {ticket, "none"}));
        return;
    }
    // A new log-in while a request is in hand may be the same Web Connector
    // back after a break or another one: the request is in doubt, not failed.
    if (run_) DropRun("The Web Connector began a new run before it answered the request");
    run_ = Run{};
    run_->Ticket = ticket;
    run_->LastCall = Now();
    reply(SoapCodec::ArrayResult(call.Method, {ticket, companyFile_}));
}

WebConnectorService::Run* WebConnectorService::RunOf(const SoapCall& call) {
    if (!run_ || call.Param("ticket") != run_->Ticket || run_->Ticket.empty()) return nullptr;
    run_->LastCall = Now();
    return &*run_;
}

void WebConnectorService::SendRequestXml(const SoapCall& call, Reply reply) {
    Run* run = RunOf(call);
    if (run == nullptr) {
        reply(SoapCodec::StringResult(call.Method, ""));
        return;
    }
    if (!run->Called) {
        run->Called = true;
        run->CompanyFile = call.Param("strCompanyFileName");
        run->HostFacts = call.Param("strHCPResponse");
        Status("Web Connector connected: " + ProductOf(run->HostFacts) + " with " + run->CompanyFile);
    }
    const std::string major = call.Param("qbXMLMajorVers");
    if (MajorVersion(major) > 0)
        run->QbxmlVersion =
            std::to_string(MajorVersion(major)) + "." + std::to_string(MajorVersion(call.Param("qbXMLMinorVers")));
    if (held_) ReleaseHeld(kNoOp);  // a Web Connector does not call twice at once
    // Nor does it ask for a request while it holds one: that one's answer is lost.
    if (inHand_) Lose(std::exchange(inHand_, nullptr), "The Web Connector asked for a request before it answered the last");
    Reply answer = [reply = std::move(reply), method = call.Method](std::string request) {
        reply(SoapCodec::StringResult(method, request));
    };
    if (run->Ending || !wanted_) {
        WindDown(answer);
    } else if (!queue_.empty()) {
        HandOut(queue_.front(), answer);
    } else {
        held_ = std::move(answer);
        holdTimer_.SetEnabled(true);
    }
}

void WebConnectorService::HandOut(std::shared_ptr<HandedRequest> request, const Reply& reply) {
    Forget(queue_, request);
    inHand_ = request;
    inHand_->Now = HandedRequest::State::Sent;
    if (!inHand_->WasSent()) inHand_->SentAt = Now();
    inHand_->Tickets.push_back(run_->Ticket);
    reply(inHand_->Request);
}

void WebConnectorService::WindDown(const Reply& reply) {
    if (run_->WoundDown) {
        // Its host query was answered 100 already: a Web Connector that asks
        // again is told there is nothing more.
        run_->LastError = kClosing;
        reply("");
        return;
    }
    run_->WoundDown = true;
    reply("<?xml version=\"1.0\"?><?qbxml version=\"" + run_->QbxmlVersion +
          "\"?><QBXML><QBXMLMsgsRq onError=\"stopOnError\"><HostQueryRq/></QBXMLMsgsRq></QBXML>");
}

void WebConnectorService::ReleaseHeld(const std::string& lastError) {
    holdTimer_.SetEnabled(false);
    Reply held = std::move(held_);
    held_ = nullptr;
    if (run_) run_->LastError = lastError;
    if (held) held("");
}

void WebConnectorService::HoldExpired() {
    ReleaseHeld(kNoOp);
}

void WebConnectorService::ReceiveResponseXml(const SoapCall& call, Reply reply) {
    Run* run = RunOf(call);
    if (run == nullptr) {
        if (TakeLateAnswer(call)) {
            reply(SoapCodec::IntResult(call.Method, kRunDone));
            return;
        }
        if (!givenUpTicket_.empty() && call.Param("ticket") == givenUpTicket_)
            Status("Web Connector answered a request after the gateway had given it up: QuickBooks did it, but its "
                   "client was told it failed");
        reply(SoapCodec::IntResult(call.Method, kAskLastError));
        return;
    }
    if (inHand_ && !inHand_->Finished()) {
        inHand_->Response = call.Param("response");
        inHand_->HResult = call.Param("hresult");
        inHand_->Message = call.Param("message");
        inHand_->Now = HandedRequest::State::Answered;
        Forget(lost_, inHand_);
    } else if (!inHand_ && !run->WoundDown) {
        Status("Web Connector answer dropped: the gateway had given up its request");
    }
    inHand_.reset();
    reply(SoapCodec::IntResult(call.Method, run->Ending || !wanted_ ? kRunDone : kMoreToCome));
}

bool WebConnectorService::TakeLateAnswer(const SoapCall& call) {
    const std::string ticket = call.Param("ticket");
    for (const std::shared_ptr<HandedRequest>& entry : lost_) {
        if (entry->Finished() || std::find(entry->Tickets.begin(), entry->Tickets.end(), ticket) == entry->Tickets.end())
            continue;
        const std::shared_ptr<HandedRequest> request = entry;
        request->Response = call.Param("response");
        request->HResult = call.Param("hresult");
        request->Message = call.Param("message");
        request->Now = HandedRequest::State::Answered;
        Status("Web Connector answered a request of a run that had broken off: its answer is taken");
        Forget(queue_, request);
        Forget(lost_, request);
        return true;
    }
    return false;
}

void WebConnectorService::GetLastError(const SoapCall& call, Reply reply) {
    Run* run = RunOf(call);
    reply(SoapCodec::StringResult(call.Method, run != nullptr ? run->LastError : kUnknownTicket));
}

void WebConnectorService::ConnectionError(const SoapCall& call, Reply reply) {
    if (RunOf(call) != nullptr) {
        const std::string hresult = call.Param("hresult");
        const std::string message = call.Param("message");
        Status("Web Connector could not reach QuickBooks: " + hresult + " " + message);
        reachFailure_ = ProcessorError(NotReachable, ErrorSource,
                                       "QuickBooks is not reachable: the Web Connector reported " + hresult + " " +
                                           message);
        DropRun("The Web Connector lost QuickBooks before it answered the request");
    }
    reply(SoapCodec::StringResult(call.Method, "done"));
}

void WebConnectorService::CloseConnection(const SoapCall& call, Reply reply) {
    if (RunOf(call) != nullptr) {
        DropRun("The Web Connector ended its run before it answered the request");
        Status("Web Connector run ended");
    }
    reply(SoapCodec::StringResult(call.Method, kRunComplete));
}

void WebConnectorService::DropRun(const std::string& why) {
    if (held_) ReleaseHeld(kClosing);
    if (inHand_) Lose(std::exchange(inHand_, nullptr), why);
    run_.reset();
}

void WebConnectorService::Lose(const std::shared_ptr<HandedRequest>& request, const std::string& why) {
    if (request->Finished()) return;
    if (!request->Recoverable) {
        request->Now = HandedRequest::State::Failed;
        request->FailureText = why;
        return;
    }
    request->Now = HandedRequest::State::InDoubt;
    if (std::find(lost_.begin(), lost_.end(), request) == lost_.end()) lost_.push_back(request);
}

void WebConnectorService::Want(const std::string& companyFile) {
    wanted_ = true;
    companyFile_ = companyFile;
    reachFailure_.reset();
}

void WebConnectorService::EndRun() {
    wanted_ = false;
    for (const auto& request : queue_) {
        request->Now = HandedRequest::State::Failed;
        request->FailureText = request->WasSent()
                                   ? "The QuickBooks connection was closed before the request could be sent again"
                                   : "The QuickBooks connection was closed before the request was sent";
    }
    queue_.clear();
    for (const auto& request : lost_) {
        if (request->Now != HandedRequest::State::InDoubt) continue;
        request->Now = HandedRequest::State::Failed;
        request->FailureText = "The QuickBooks connection was closed before QuickBooks could be asked whether it did "
                               "the request: unknown";
    }
    lost_.erase(std::remove_if(lost_.begin(), lost_.end(), [](const auto& request) { return request->Finished(); }),
                lost_.end());
    if (run_) {
        run_->Ending = true;
        if (held_) {
            holdTimer_.SetEnabled(false);
            WindDown(std::exchange(held_, nullptr));
        }
    }
}

bool WebConnectorService::RunLive() const {
    if (!run_ || !run_->Called || run_->Ending) return false;
    if (held_ || inHand_) return true;
    return Now() - run_->LastCall < std::chrono::seconds(settings_.HoldSeconds) + SilenceLimit;
}

std::shared_ptr<HandedRequest> WebConnectorService::Submit(std::string request, bool recoverable) {
    auto handed = std::make_shared<HandedRequest>();
    handed->Request = std::move(request);
    handed->Recoverable = recoverable;
    handed->QueuedAt = Now();
    queue_.push_back(handed);
    if (held_ && !inHand_) {
        holdTimer_.SetEnabled(false);
        HandOut(handed, std::exchange(held_, nullptr));
    }
    return handed;
}

void WebConnectorService::Resend(const std::shared_ptr<HandedRequest>& request) {
    if (request->Finished()) return;
    request->Now = HandedRequest::State::Queued;
    queue_.push_front(request);
    if (held_ && !inHand_) {
        holdTimer_.SetEnabled(false);
        HandOut(request, std::exchange(held_, nullptr));
    }
}

void WebConnectorService::Resolve(const std::shared_ptr<HandedRequest>& request, std::string response) {
    if (request->Finished()) return;
    Forget(queue_, request);
    Forget(lost_, request);
    request->Response = std::move(response);
    request->HResult.clear();
    request->Now = HandedRequest::State::Answered;
}

void WebConnectorService::GiveUp(const std::shared_ptr<HandedRequest>& request, const std::string& why) {
    if (request->Finished()) return;
    Forget(queue_, request);
    Forget(lost_, request);
    if (request == inHand_) {
        // The Web Connector holds the request and no longer answers: the run
        // is given up with it, so it is never sent again.
        inHand_.reset();
        if (run_) givenUpTicket_ = run_->Ticket;
        run_.reset();
    }
    request->Now = HandedRequest::State::Failed;
    request->FailureText = why;
}

void WebConnectorService::Forget(const std::shared_ptr<HandedRequest>& request) {
    if (request->Finished()) return;
    Forget(queue_, request);
    Forget(lost_, request);
    request->Now = HandedRequest::State::Failed;
    request->FailureText = "No longer needed";
}

void WebConnectorService::Forget(std::deque<std::shared_ptr<HandedRequest>>& from,
                                 const std::shared_ptr<HandedRequest>& request) {
    from.erase(std::remove(from.begin(), from.end(), request), from.end());
}

void WebConnectorService::ReplyLater(MonoTime due, Reply reply, std::string body) {
    delayed_.emplace(due, std::make_pair(std::move(reply), std::move(body)));
    delayTimer_.SetInterval(IntervalMs(delayed_.begin()->first - Now()));
    delayTimer_.SetEnabled(true);
}

void WebConnectorService::DelayedDue() {
    delayTimer_.SetEnabled(false);
    while (!delayed_.empty() && delayed_.begin()->first <= Now()) {
        auto [reply, body] = std::move(delayed_.begin()->second);
        delayed_.erase(delayed_.begin());
        reply(std::move(body));
    }
    if (!delayed_.empty()) {
        delayTimer_.SetInterval(IntervalMs(delayed_.begin()->first - Now()));
        delayTimer_.SetEnabled(true);
    }
}

}  // namespace tarn
