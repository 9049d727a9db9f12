#include "qbo/QboProcessor.h"

#include <sys/random.h>

#include <cstdio>
#include <stdexcept>

#include "qbo/CurlTransport.h"
#include "qbo/QboLink.h"
#include "qblink/SdkFailure.h"

namespace tarn {

namespace {


constexpr uint32_t kUnexpected = 0x80040402;

ProcessorError Failure(uint32_t number) { return SdkFailure::Make(number, QboLink::ErrorSource); }

// A random UUID (version 4): QuickBooks Online's requestid.
std::string NewUuid() {
    unsigned char b[16] = {};
    if (getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b))
        throw ProcessorError(QboLink::NotReachable, QboLink::ErrorSource, "no random numbers for a requestid");
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace

QboProcessor::QboProcessor(EventLoop& loop, std::unique_ptr<HttpTransport> http, const QboSettings& settings,
                           StatusSink status, StatusSink linkState)
    : loop_(loop), http_(std::move(http)), settings_(settings),
      auth_(loop, *http_, settings, std::move(status), std::move(linkState)), api_(loop, *http_, auth_, settings),
      requestIds_(&NewUuid), messages_(api_, settings, [this] { return requestIds_(); }) {
    auth_.Prepare();
}

QboProcessor::~QboProcessor() = default;

std::shared_ptr<QboProcessor> QboProcessor::Create(EventLoop& loop, const std::string& settingsFile,
                                                   StatusSink status, StatusSink linkState) {
    const QboSettings settings = QboSettings::Load(settingsFile);
    if (const std::string problem = settings.AddressProblem(); !problem.empty()) throw std::runtime_error(problem);
    if (settings.ClientID.empty())
        throw std::runtime_error("QuickBooks Online: [QBO] ClientID is not set (the app's key from Intuit's developer site)");
    auto processor = std::make_shared<QboProcessor>(loop, std::make_unique<CurlTransport>(loop), settings, status,
                                                    std::move(linkState));
    if (status) status("QuickBooks Online back end for " + settings.ApiURL);
    return processor;
}

void QboProcessor::OpenConnection(const std::string& /*sAppID*/, const std::string& /*sAppName*/) {
    if (connected_) throw Failure(SdkFailure::AlreadyConnected);
    connected_ = true;
}

std::string QboProcessor::BeginSession(const std::string& /*sCompanyFileName*/, int32_t /*iMode*/) {
    if (!connected_) throw Failure(SdkFailure::NotConnected);
    if (!ticket_.empty()) throw Failure(SdkFailure::SessionBegun);
    auth_.AccessToken(loop_.GetClock().Monotonic() + std::chrono::seconds(settings_.ResponseSeconds));
    if (!connected_) throw Failure(SdkFailure::NotConnected);  // the wait may have let a close run
    if (!ticket_.empty()) throw Failure(SdkFailure::SessionBegun);
    ticket_ = NewUuid();
    return ticket_;
}

void QboProcessor::RequireSession(const std::string& ticket) const {
    if (ticket_.empty()) throw Failure(SdkFailure::NoSession);
    if (ticket != ticket_) throw Failure(SdkFailure::BadTicket);
}

std::string QboProcessor::ProcessRequest(const std::string& sTicket, const std::string& sRequest) {
    RequireSession(sTicket);
    try {
        return messages_.Answer(sRequest);
    } catch (const ProcessorError&) {
        throw;
    } catch (const std::exception& error) {
        // An answer of a form the translation does not read (a number where
        // a text belongs): the request's failure, never the gateway's.
        throw ProcessorError(kUnexpected, QboLink::ErrorSource,
                             std::string("QuickBooks Online answered in a form the gateway cannot read: ") +
                                 error.what() + ". Check in QuickBooks Online whether the request was done");
    }
}

std::string QboProcessor::GetCurrentCompanyFileName(const std::string& sTicket) {
    RequireSession(sTicket);
    return "QuickBooks Online company " + auth_.RealmId();
}

void QboProcessor::EndSession(const std::string& sTicket) {
    RequireSession(sTicket);
    ticket_.clear();
    messages_.Reset();
}

void QboProcessor::CloseConnection() {
    if (!connected_) throw Failure(SdkFailure::NotConnected);
    connected_ = false;
    ticket_.clear();
    messages_.Reset();
}

std::string QboProcessor::LinkState() const { return auth_.StateText(); }

}  // namespace tarn
