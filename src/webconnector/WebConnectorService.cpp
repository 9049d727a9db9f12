#include "webconnector/WebConnectorService.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/ProgramVersion.h"
#include "webconnector/PasswordHash.h"
#include "webconnector/RandomToken.h"
#include "webconnector/StatusText.h"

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
// User names and company file names are cut shorter than messages.
constexpr size_t kNameLimit = 64;

// Equal texts, compared in a time that does not tell where they differ.
bool SameText(const std::string& a, const std::string& b) {
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ (b.empty() ? 0 : b[i % b.size()]));
    return difference == 0;
}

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
      loginReport_(loop, static_cast<int>(LoginReportEvery.count() * 1000), false, [this] { ReportLogins(); }),
      delayTimer_(loop, 1000, false, [this] { DelayedDue(); }) {}

WebConnectorService::~WebConnectorService() {
    for (const auto& request : queue_) request->Now = HandedRequest::State::Failed;
    if (inHand_) inHand_->Now = HandedRequest::State::Failed;
}

void WebConnectorService::Status(const std::string& text) const {
    if (status_) status_(text);
}

void WebConnectorService::Handle(const SoapCall& call, Reply reply, CallLink link) {
    const std::string& method = call.Method;
    if (method == "serverVersion") {
        reply(SoapCodec::StringResult(method, "Tarn Server " + ProgramVersion::Text()));
    } else if (method == "clientVersion") {
        const bool tooOld = MajorVersion(call.Param("strVersion")) < 2;
        reply(SoapCodec::StringResult(
            method, tooOld ? "E:Tarn Server needs QuickBooks Web Connector 2.0 or later; please install a newer one."
                           : ""));
    } else if (method == "authenticate") {
        Authenticate(call, std::move(reply), link);
    } else if (method == "sendRequestXML") {
        SendRequestXml(call, std::move(reply), link);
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

void WebConnectorService::Authenticate(const SoapCall& call, Reply reply, const CallLink& link) {
    const std::string user = call.Param("strUserName");
    const std::string ticket = RandomToken::Hex128();
    const bool known = !settings_.UserName.empty() && SameText(user, settings_.UserName);
    const std::string peer = LoginThrottle::PeerOf(link.Peer, known);
    // While the penalty of its last failure runs, a peer's log-ins are
    // refused without the (slow) check, so that its guesses neither get
    // through faster nor keep the gateway's thread hashing; other peers are
    // checked at once. The hash is computed for an unknown user too, so
    // both fail alike.
    const bool penalised = Now() < logins_.PenaltyUntil(peer);
    const bool passwordOk = !penalised && PasswordHash::Verify(call.Param("strPassword"), settings_.PasswordHash);
    if (!known || !passwordOk) {
        bool first = false;
        const MonoTime due = logins_.Fail(peer, !penalised, Now(), first);
        if (first) {
            Status(settings_.PasswordHash.empty()
                       ? "Web Connector log-in refused: no password is set (run tarn-server -setpassword)"
                       : "Web Connector log-in refused for user \"" + StatusText::Outside(user, kNameLimit) +
                             "\" from " + (link.Peer.empty() ? "an unknown address" : link.Peer));
        } else if (!loginReport_.Enabled()) {
            loginReport_.SetEnabled(true);
        }
        ReplyLater(due, std::move(reply), SoapCodec::ArrayResult(call.Method, {ticket, "nvu"}), link);
        return;
    }
    logins_.Succeed(peer);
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

void WebConnectorService::ReportLogins() {
    loginReport_.SetEnabled(false);
    for (const std::string& line : logins_.Report()) Status("Web Connector log-ins refused in the last minute: " + line);
}

WebConnectorService::Run* WebConnectorService::RunOf(const SoapCall& call) {
    if (!run_ || call.Param("ticket") != run_->Ticket || run_->Ticket.empty()) return nullptr;
    run_->LastCall = Now();
    return &*run_;
}

void WebConnectorService::SendRequestXml(const SoapCall& call, Reply reply, const CallLink& link) {
    Run* run = RunOf(call);
    if (run == nullptr) {
        reply(SoapCodec::StringResult(call.Method, ""));
        return;
    }
    if (!run->Called) {
        run->Called = true;
        run->CompanyFile = call.Param("strCompanyFileName");
        run->HostFacts = call.Param("strHCPResponse");
        Status("Web Connector connected: " + StatusText::Outside(ProductOf(run->HostFacts), kNameLimit) + " with " +
               StatusText::Outside(run->CompanyFile));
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
        HandOut(queue_.front(), answer, link);
    } else {
        Hold(std::move(answer), link);
    }
}

void WebConnectorService::HandOut(std::shared_ptr<HandedRequest> request, const Reply& reply, const CallLink& link) {
    Forget(queue_, request);
    inHand_ = request;
    inHand_->Now = HandedRequest::State::Sent;
    const bool first = !inHand_->WasSent();
    if (first) inHand_->SentAt = Now();
    inHand_->Tickets.push_back(run_->Ticket);
    if (link.OnLost) {
        std::weak_ptr<HandedRequest> handed = inHand_;
        link.OnLost([this, handed, first] {
            if (std::shared_ptr<HandedRequest> lost = handed.lock()) TakeBack(lost, first);
        });
    }
    reply(inHand_->Request);
}

void WebConnectorService::Hold(Reply answer, const CallLink& link) {
    const uint64_t serial = ++heldSerial_;
    held_ = std::move(answer);
    heldLink_ = link;
    // A held call whose Web Connector went is no call to hand a request to.
    if (link.OnLost) {
        link.OnLost([this, serial] {
            if (!held_ || heldSerial_ != serial) return;
            holdTimer_.SetEnabled(false);
            held_ = nullptr;
            heldLink_ = {};
        });
    }
    holdTimer_.SetEnabled(true);
}

void WebConnectorService::HandToHeld(const std::shared_ptr<HandedRequest>& request) {
    holdTimer_.SetEnabled(false);
    Reply held = std::exchange(held_, nullptr);
    CallLink link = std::exchange(heldLink_, {});
    // A held call whose client has gone keeps the request queued.
    if (!link.Open || link.Open()) HandOut(request, held, link);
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

void WebConnectorService::TakeBack(const std::shared_ptr<HandedRequest>& request, bool firstSend) {
    if (request != inHand_ || request->Now != HandedRequest::State::Sent) return;
    inHand_.reset();
    request->Now = HandedRequest::State::Queued;
    // The Web Connector never had it: not sent, unless an earlier run had it.
    if (firstSend) request->SentAt = MonoTime{};
    if (run_ && !request->Tickets.empty() && request->Tickets.back() == run_->Ticket) request->Tickets.pop_back();
    queue_.push_front(request);
    Status("Web Connector's connection closed before the request reached it: it waits for the next call");
}

bool WebConnectorService::VouchesFor(std::string_view head) const {
    return run_ && inHand_ && !inHand_->Finished() && !run_->Ticket.empty() && head.find(run_->Ticket) != std::string_view::npos &&
           head.find("receiveResponseXML") != std::string_view::npos;
}

void WebConnectorService::AnswerTooLarge(std::string_view head) {
    if (!VouchesFor(head)) return;
    inHand_->Now = HandedRequest::State::Failed;
    inHand_->FailureText = "QuickBooks answered the request, but its answer is larger than [WebConnector] MaxBodySize (" +
                           std::to_string(settings_.MaxBodySize) +
                           " bytes as the Web Connector sends it): raise MaxBodySize, or ask for less (MaxReturned, "
                           "iterators); an add or change was done in QuickBooks";
    Forget(lost_, inHand_);
    inHand_.reset();
    Status("Web Connector answer refused: larger than [WebConnector] MaxBodySize (" +
           std::to_string(settings_.MaxBodySize) + " bytes)");
}

void WebConnectorService::ReleaseHeld(const std::string& lastError) {
    holdTimer_.SetEnabled(false);
    Reply held = std::move(held_);
    held_ = nullptr;
    heldLink_ = {};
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
        const std::string hresult = StatusText::Outside(call.Param("hresult"), kNameLimit);
        const std::string message = StatusText::Outside(call.Param("message"));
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
        HandToHeld(handed);
    }
    return handed;
}

void WebConnectorService::Resend(const std::shared_ptr<HandedRequest>& request) {
    if (request->Finished()) return;
    request->Now = HandedRequest::State::Queued;
    queue_.push_front(request);
    if (held_ && !inHand_) HandToHeld(request);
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

void WebConnectorService::ReplyLater(MonoTime due, Reply reply, std::string body, const CallLink& link) {
    auto entry = delayed_.emplace(due, std::make_pair(std::move(reply), std::move(body)));
    // A delayed answer whose client went is forgotten at once.
    if (link.OnLost) {
        auto serial = std::make_shared<bool>(true);
        entry->second.first = [reply = std::move(entry->second.first), serial](std::string answer) {
            *serial = false;
            reply(std::move(answer));
        };
        link.OnLost([this, entry, serial] {
            if (*serial) delayed_.erase(entry);
        });
    }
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
