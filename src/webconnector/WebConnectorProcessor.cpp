#include "webconnector/WebConnectorProcessor.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "qblink/SdkErrorTexts.h"
#include "webconnector/RandomToken.h"
#include "webconnector/SoapDispatch.h"
#include "webconnector/WebConnectorText.h"

namespace tarn {

namespace {

constexpr uint32_t kAlreadyConnected = 0x80040412;
constexpr uint32_t kNoSession = 0x8004040C;
constexpr uint32_t kBadTicket = 0x8004040D;
constexpr uint32_t kNotConnected = 0x8004040F;
constexpr uint32_t kSessionBegun = 0x80040411;
constexpr uint32_t kUnexpected = 0x80040402;

ProcessorError SdkFailure(uint32_t number) {
    return ProcessorError(number, WebConnectorService::ErrorSource, SdkErrorTexts[number - FirstSdkErrorNumber]);
}

std::string ReadPem(const std::string& path, const char* key) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("The Web Connector endpoint cannot read [WebConnector] ") + key + " \"" +
                                 path + "\"");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

WebConnectorProcessor::WebConnectorProcessor(EventLoop& loop, WebConnectorService& service,
                                             const WebConnectorSettings& settings)
    : loop_(loop), service_(service), wait_(settings.WaitSeconds), response_(settings.ResponseSeconds) {}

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
    WebConnectorService& handler = processor->service_;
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
    if (connected_) throw SdkFailure(kAlreadyConnected);
    connected_ = true;
}

std::string WebConnectorProcessor::BeginSession(const std::string& sCompanyFileName, int32_t /*iMode*/) {
    if (!connected_) throw SdkFailure(kNotConnected);
    if (!ticket_.empty()) throw SdkFailure(kSessionBegun);
    if (stoppingSince_) throw ProcessorError(WebConnectorService::NotReachable, WebConnectorService::ErrorSource, Stopping);
    service_.Want(sCompanyFileName);
    AwaitRun();
    if (!connected_) throw SdkFailure(kNotConnected);  // the wait may have let a close run
    if (!ticket_.empty()) throw SdkFailure(kSessionBegun);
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
    if (ticket_.empty()) throw SdkFailure(kNoSession);
    if (ticket != ticket_) throw SdkFailure(kBadTicket);
}

std::string WebConnectorProcessor::ProcessRequest(const std::string& sTicket, const std::string& sRequest) {
    RequireSession(sTicket);
    std::shared_ptr<HandedRequest> request = service_.Submit(WebConnectorText::Outgoing(sRequest));
    AwaitAnswer(request);
    if (request->Now == HandedRequest::State::Failed) {
        const bool sent = request->SentAt != MonoTime{};
        throw ProcessorError(sent ? WebConnectorService::RequestLost : WebConnectorService::NotReachable,
                             WebConnectorService::ErrorSource, request->FailureText);
    }
    if (!request->HResult.empty()) {
        throw ProcessorError(WebConnectorText::HResultNumber(request->HResult, kUnexpected),
                             WebConnectorService::ErrorSource, request->Message);
    }
    return WebConnectorText::Incoming(request->Response);
}

void WebConnectorProcessor::AwaitAnswer(const std::shared_ptr<HandedRequest>& request) {
    while (!request->Finished()) {
        const HandedRequest::State state = request->Now;
        const bool queued = state == HandedRequest::State::Queued;
        MonoTime deadline = queued ? request->QueuedAt + wait_ : request->SentAt + response_;
        if (stoppingSince_ && !queued) deadline = std::min(deadline, *stoppingSince_ + StopGrace);
        const bool stoppedBefore = stoppingSince_.has_value();
        loop_.RunUntil(
            [&] {
                return request->Now != state || (queued && service_.ReachFailure().has_value()) ||
                       (queued && stoppingSince_) || stoppingSince_.has_value() != stoppedBefore;
            },
            deadline);
        if (request->Now != state) continue;
        if (queued && stoppingSince_) {
            service_.GiveUp(request, Stopping);
        } else if (loop_.QuitRequested() || (stoppingSince_ && Now() >= deadline)) {
            service_.GiveUp(request, "The gateway stopped before the Web Connector answered the request");
        } else if (queued && service_.ReachFailure()) {
            service_.GiveUp(request, service_.ReachFailure()->Description + "; the request was not sent");
        } else if (Now() >= deadline) {
            service_.GiveUp(request,
                            queued ? "QuickBooks is not reachable: no Web Connector run took the request within " +
                                         std::to_string(wait_.count()) + " seconds; it was not sent"
                                   : "The Web Connector did not answer the request within " +
                                         std::to_string(response_.count()) +
                                         " seconds; it is not sent again. Check in QuickBooks whether it was done "
                                         "before sending it once more");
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
    if (!connected_) throw SdkFailure(kNotConnected);
    connected_ = false;
    ticket_.clear();
    service_.EndRun();
}

}  // namespace tarn
