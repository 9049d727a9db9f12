#include "webconnector/WebConnectorProcessor.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "qblink/SdkFailure.h"
#include "webconnector/QbxmlMessageSet.h"
#include "webconnector/RandomToken.h"
#include "webconnector/SoapDispatch.h"
#include "webconnector/SupportPage.h"
#include "webconnector/WebConnectorText.h"

namespace tarn {

namespace {

constexpr uint32_t kUnexpected = 0x80040402;

ProcessorError Failure(uint32_t number) { return SdkFailure::Make(number, WebConnectorService::ErrorSource); }

std::string ReadPem(const std::string& path, const char* key) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("The Web Connector endpoint cannot read [WebConnector] ") + key + " \"" +
                                 path + "\"");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

WebConnectorProcessor::WebConnectorProcessor(EventLoop& loop, WebConnectorService& service,
                                             const WebConnectorSettings& settings, StatusSink status)
    : loop_(loop), service_(service), wait_(settings.WaitSeconds), response_(settings.ResponseSeconds),
      status_(std::move(status)) {}

WebConnectorProcessor::WebConnectorProcessor(EventLoop& loop, std::unique_ptr<WebConnectorService> service,
                                             const WebConnectorSettings& settings)
    : loop_(loop), ownedService_(std::move(service)), service_(*ownedService_), wait_(settings.WaitSeconds),
      response_(settings.ResponseSeconds) {}

WebConnectorProcessor::~WebConnectorProcessor() = default;

std::shared_ptr<WebConnectorProcessor> WebConnectorProcessor::Create(EventLoop& loop, const std::string& settingsFile,
                                                                     StatusSink status) {
    const WebConnectorSettings settings = WebConnectorSettings::Load(settingsFile);
    if (!settings.IsLoopback() && !settings.UsesTls())
        throw std::runtime_error("The Web Connector endpoint would listen on " + settings.Address +
                                 " without a certificate: set [WebConnector] CertFile and KeyFile, or Address=127.0.0.1");
    SoapEndpoint::Options options;
    options.Address = settings.Address;
    options.Port = static_cast<uint16_t>(settings.Port);
    options.Path = settings.Path;
    options.MaxBody = static_cast<size_t>(settings.MaxBodySize);
    options.HeaderTime = std::chrono::seconds(settings.HeaderSeconds);
    options.MinBodyRate = static_cast<size_t>(settings.MinBodyRate);
    options.PerPeerLimit = static_cast<unsigned>(settings.ConnectionsPerAddress);
    if (settings.UsesTls()) {
        options.CertPem = ReadPem(settings.CertFile, "CertFile");
        options.KeyPem = ReadPem(settings.KeyFile, "KeyFile");
    }
    auto service = std::make_unique<WebConnectorService>(loop, settings, status);
    std::shared_ptr<WebConnectorProcessor> processor(new WebConnectorProcessor(loop, std::move(service), settings));
    processor->status_ = status;
    WebConnectorService& handler = processor->service_;
    options.GetPages = [&handler, url = settings.AppUrl()](bool wsdl) {
        return wsdl ? SoapEndpoint::Page{"text/xml; charset=utf-8", SupportPage::Wsdl(url)}
                    : SoapEndpoint::Page{"text/html; charset=utf-8", SupportPage::Html(handler.RunLive())};
    };
    SoapDispatch::Guard(options, handler);
    processor->endpoint_ = std::make_unique<SoapEndpoint>(loop, options, SoapDispatch::To(handler));
    if (status) {
        WebConnectorSettings listening = settings;
        listening.Port = processor->Port();
        listening.PublicURL.clear();
        status("Web Connector endpoint listening on " + listening.AppUrl());
    }
    return processor;
}

void WebConnectorProcessor::OpenConnection(const std::string& /*sAppID*/, const std::string& /*sAppName*/) {
    if (connected_) throw Failure(SdkFailure::AlreadyConnected);
    connected_ = true;
}

std::string WebConnectorProcessor::BeginSession(const std::string& sCompanyFileName, int32_t /*iMode*/) {
    if (!connected_) throw Failure(SdkFailure::NotConnected);
    if (!ticket_.empty()) throw Failure(SdkFailure::SessionBegun);
    if (stoppingSince_) throw ProcessorError(WebConnectorService::NotReachable, WebConnectorService::ErrorSource, Stopping);
    service_.Want(sCompanyFileName);
    AwaitRun();
    if (!connected_) throw Failure(SdkFailure::NotConnected);  // the wait may have let a close run
    if (!ticket_.empty()) throw Failure(SdkFailure::SessionBegun);
    ticket_ = RandomToken::Hex128();
    return ticket_;
}

void WebConnectorProcessor::AwaitRun() {
    const MonoTime deadline = Now() + wait_;
    loop_.RunUntil(
        [this] { return service_.RunLive() || service_.ReachFailure().has_value() || stoppingSince_.has_value(); },
        deadline);
    if (service_.RunLive()) return;
    if (stoppingSince_) throw ProcessorError(WebConnectorService::NotReachable, WebConnectorService::ErrorSource, Stopping);
    if (service_.ReachFailure()) throw *service_.ReachFailure();
    throw ProcessorError(WebConnectorService::NotReachable, WebConnectorService::ErrorSource,
                         "QuickBooks is not reachable: no Web Connector run called in within " +
                             std::to_string(wait_.count()) + " seconds");
}

void WebConnectorProcessor::RequireSession(const std::string& ticket) const {
    if (ticket_.empty()) throw Failure(SdkFailure::NoSession);
    if (ticket != ticket_) throw Failure(SdkFailure::BadTicket);
}

std::string WebConnectorProcessor::ProcessRequest(const std::string& sTicket, const std::string& sRequest) {
    RequireSession(sTicket);
    std::string outgoing = WebConnectorText::Outgoing(sRequest);
    const QbxmlMessageSet::Facts facts = QbxmlMessageSet::Inspect(outgoing);
    // A request that changes data gets a message-set ID, by which QuickBooks
    // can say what became of it should its answer be lost; a client that
    // marks its message sets itself keeps them as they are.
    std::string setId = facts.NewId;
    const bool marked = facts.Found && facts.NewId.empty() && facts.OldId.empty() && facts.ChangesData;
    if (marked) {
        setId = QbxmlMessageSet::NewId();
        outgoing = QbxmlMessageSet::WithNewId(outgoing, setId);
    }
    // One that changes nothing (and moves no iterator) may simply be sent again.
    const bool resendable = !facts.ChangesData && !facts.Iterates;
    std::shared_ptr<HandedRequest> request = service_.Submit(std::move(outgoing), !setId.empty() || resendable);
    Known known = Known::Unknown;
    AwaitAnswer(request, known);
    while (request->Now == HandedRequest::State::InDoubt) {
        if (setId.empty()) {
            service_.Resend(request);
        } else {
            Recover(request, setId, facts.Version.empty() ? "1.0" : facts.Version, known);
        }
        AwaitAnswer(request, known);
    }
    if (request->Now == HandedRequest::State::Failed) {
        throw ProcessorError(request->WasSent() ? WebConnectorService::RequestLost : WebConnectorService::NotReachable,
                             WebConnectorService::ErrorSource, request->FailureText);
    }
    if (!request->HResult.empty()) {
        throw ProcessorError(WebConnectorText::HResultNumber(request->HResult, kUnexpected),
                             WebConnectorService::ErrorSource, request->Message);
    }
    // The client gets the answer it would have got without the gateway's mark.
    return WebConnectorText::Incoming(marked ? QbxmlMessageSet::WithoutNewId(request->Response, setId) : request->Response);
}

void WebConnectorProcessor::Recover(const std::shared_ptr<HandedRequest>& request, const std::string& setId,
                                    const std::string& version, Known& known) {
    const MonoTime deadline = request->SentAt + response_;
    if (loop_.QuitRequested() || stoppingSince_) {
        service_.GiveUp(request, "The gateway stopped before QuickBooks could be asked about the request: whether it "
                                 "did it is unknown. Check in QuickBooks before sending it once more");
        return;
    }
    const MessageSetOutcome outcome = AskQuickBooks(setId, version, request, deadline);
    if (request->Finished()) return;  // the old run's answer came first
    const std::string ticket = service_.RunTicket();  // the run that answered, when it goes on
    if (outcome.State == Known::Done && !outcome.Answer.empty()) {
        Status("Web Connector: the answer of a request whose run broke off was recovered from QuickBooks");
        service_.Resolve(request, outcome.Answer);
    } else if (outcome.State == Known::Done) {
        service_.GiveUp(request, "QuickBooks did the request (done: see the answer kept in the history), but could "
                                 "not give its answer again; do not send it once more");
    } else if (outcome.State == Known::NotDone) {
        known = Known::NotDone;
        Status("Web Connector: QuickBooks had not done a request whose run broke off; it is sent once more");
        service_.Resend(request);
    } else if (Now() < deadline) {
        // QuickBooks could not be asked in this run: the next run asks again.
        loop_.RunUntil(
            [&] { return request->Finished() || service_.RunTicket() != ticket || stoppingSince_.has_value(); },
            deadline);
    }
    if (request->Now == HandedRequest::State::InDoubt && (Now() >= deadline || stoppingSince_))
        service_.GiveUp(request, LostText(Known::Unknown));
}

MessageSetOutcome WebConnectorProcessor::AskQuickBooks(const std::string& setId, const std::string& version,
                                                       const std::shared_ptr<HandedRequest>& watched,
                                                       MonoTime deadline) {
    // A status check changes nothing: when its own answer is lost it is
    // simply asked again.
    std::shared_ptr<HandedRequest> check = service_.Submit(QbxmlMessageSet::StatusCheck(version, setId), true);
    while (true) {
        loop_.RunUntil(
            [&] {
                return check->Finished() || check->Now == HandedRequest::State::InDoubt ||
                       (watched && watched->Finished()) || stoppingSince_.has_value();
            },
            deadline);
        if (watched && watched->Finished()) {
            service_.Forget(check);
            return {};
        }
        if (check->Now == HandedRequest::State::InDoubt && Now() < deadline && !loop_.QuitRequested() &&
            !stoppingSince_) {
            service_.Resend(check);
            continue;
        }
        if (!check->Finished()) {
            service_.GiveUp(check, "No answer to the status check in time");
            return {};
        }
        break;
    }
    if (check->Now == HandedRequest::State::Failed || !check->HResult.empty()) return {};
    return QbxmlMessageSet::ReadStatusCheck(check->Response);
}

MessageSetOutcome WebConnectorProcessor::CheckMessageSet(const std::string& sTicket, const std::string& sMessageSetId,
                                                         const std::string& sQbxmlVersion) {
    RequireSession(sTicket);
    MessageSetOutcome outcome = AskQuickBooks(sMessageSetId, sQbxmlVersion, nullptr, Now() + response_);
    if (!outcome.Answer.empty()) outcome.Answer = WebConnectorText::Incoming(outcome.Answer);
    return outcome;
}

MessageSetOutcome WebConnectorProcessor::OutcomeOf(const std::string& sTicket, const std::string& sRequest) {
    // The gateway's own marks are gone with the stop: only the client's tell.
    const QbxmlMessageSet::Facts facts = QbxmlMessageSet::Inspect(sRequest);
    if (!facts.Found || facts.NewId.empty()) return {};
    return CheckMessageSet(sTicket, facts.NewId, facts.Version);
}

std::string WebConnectorProcessor::LostText(Known known) const {
    const std::string late = "The Web Connector did not answer the request within " + std::to_string(response_.count()) +
                             " seconds; ";
    if (known == Known::NotDone) return late + "QuickBooks has not done it (not done), and it is not sent again";
    return late + "whether QuickBooks did it is unknown, and it is not sent again. Check in QuickBooks whether it "
                  "was done before sending it once more";
}

void WebConnectorProcessor::AwaitAnswer(const std::shared_ptr<HandedRequest>& request, Known known) {
    while (!request->Finished() && request->Now != HandedRequest::State::InDoubt) {
        const HandedRequest::State state = request->Now;
        const bool unsent = state == HandedRequest::State::Queued && !request->WasSent();
        const bool queued = state == HandedRequest::State::Queued;
        MonoTime deadline = unsent ? request->QueuedAt + wait_ : request->SentAt + response_;
        if (stoppingSince_ && !queued) deadline = std::min(deadline, *stoppingSince_ + StopGrace);
        const bool stoppedBefore = stoppingSince_.has_value();
        loop_.RunUntil(
            [&] {
                return request->Now != state || (unsent && service_.ReachFailure().has_value()) ||
                       (queued && stoppingSince_) || stoppingSince_.has_value() != stoppedBefore;
            },
            deadline);
        if (request->Now != state) continue;
        if (queued && stoppingSince_) {
            service_.GiveUp(request, request->WasSent() ? "The gateway stopped before the request could be sent again; "
                                                          "whether QuickBooks did it is unknown. Check in QuickBooks "
                                                          "before sending it once more"
                                                        : Stopping);
        } else if (loop_.QuitRequested() || (stoppingSince_ && Now() >= deadline)) {
            service_.GiveUp(request, "The gateway stopped before the Web Connector answered the request");
        } else if (unsent && service_.ReachFailure()) {
            service_.GiveUp(request, service_.ReachFailure()->Description + "; the request was not sent");
        } else if (Now() >= deadline) {
            service_.GiveUp(request, unsent ? "QuickBooks is not reachable: no Web Connector run took the request "
                                              "within " + std::to_string(wait_.count()) + " seconds; it was not sent"
                                            // Once more in the Web Connector's hand, it may have run.
                                            : LostText(state == HandedRequest::State::Sent ? Known::Unknown : known));
        }
    }
}

void WebConnectorProcessor::BeginShutdown() {
    if (!stoppingSince_) stoppingSince_ = Now();
}

std::string WebConnectorProcessor::GetCurrentCompanyFileName(const std::string& sTicket) {
    RequireSession(sTicket);
    return service_.CompanyFile();
}

void WebConnectorProcessor::EndSession(const std::string& sTicket) {
    RequireSession(sTicket);
    ticket_.clear();
    service_.EndRun();
}

void WebConnectorProcessor::CloseConnection() {
    if (!connected_) throw Failure(SdkFailure::NotConnected);
    connected_ = false;
    ticket_.clear();
    service_.EndRun();
}

}  // namespace tarn
