#include "qbo/QboApi.h"

#include <charconv>

#include "qbo/QboAuthorization.h"
#include "qbo/QboLink.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

bool IsTransient(long status) { return status == 500 || status == 502 || status == 503 || status == 504; }

// Seconds of a Retry-After header (delta-seconds); one second when absent
// or given as a date.
std::chrono::seconds RetryAfter(const std::string& header) {
    long seconds = 0;
    const std::string_view text = TrimBlanks(header);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 1) seconds = 1;
    return std::chrono::seconds(std::min(seconds, 3600L));
}

}  // namespace

QboAnswer QboApi::FaultOf(nlohmann::json body) {
    QboAnswer answer;
    answer.IsFault = true;
    const nlohmann::json& fault = body.contains("Fault") ? body["Fault"] : body;
    if (fault.is_object() && fault.contains("Error") && fault["Error"].is_array() && !fault["Error"].empty()) {
        const nlohmann::json& error = fault["Error"][0];
        if (error.is_object()) {
            answer.FaultCode = error.value("code", "");
            answer.FaultMessage = error.value("Message", "");
            answer.FaultDetail = error.value("Detail", "");
            answer.FaultElement = error.value("element", "");
        }
    }
    answer.Body = std::move(body);
    return answer;
}

QboApi::QboApi(EventLoop& loop, HttpTransport& http, QboAuthorization& auth, const QboSettings& settings)
    : loop_(loop), http_(http), auth_(auth), settings_(settings) {}

std::string QboApi::UrlEscape(const std::string& text) { return QboAuthorization::FormEscape(text); }

const nlohmann::json& QboApi::Rows(const nlohmann::json& body, const std::string& entity) {
    static const nlohmann::json kNone = nlohmann::json::array();
    if (!body.is_object() || !body.contains("QueryResponse")) return kNone;
    const nlohmann::json& response = body["QueryResponse"];
    if (!response.is_object() || !response.contains(entity) || !response[entity].is_array()) return kNone;
    return response[entity];
}

QboAnswer QboApi::Query(const std::string& statement) {
    return Call("GET", "query?query=" + UrlEscape(statement), {}, false);
}

QboAnswer QboApi::Read(const std::string& entity, const std::string& id) {
    return Call("GET", entity + "/" + UrlEscape(id) + "?", {}, false);
}

QboAnswer QboApi::CompanyInfo() {
    auth_.AccessToken(loop_.GetClock().Monotonic() + std::chrono::seconds(settings_.ResponseSeconds));
    return Read("companyinfo", auth_.RealmId());
}

QboAnswer QboApi::Write(const std::string& entity, const nlohmann::json& body, const std::string& requestId,
                        const std::string& operation) {
    std::string path = entity + "?requestid=" + UrlEscape(requestId);
    if (!operation.empty()) path += "&operation=" + operation;
    return Call("POST", path, body.dump(), true);
}

QboAnswer QboApi::Batch(const nlohmann::json& body, const std::string& requestId) {
    return Call("POST", "batch?requestid=" + UrlEscape(requestId), body.dump(), true);
}

void QboApi::Pause(MonoTime until) {
    loop_.RunUntil([this] { return loop_.QuitRequested(); }, until);
}

QboAnswer QboApi::Call(const std::string& method, const std::string& pathAndQuery, const std::string& body,
                       bool write) {
    const MonoTime deadline = loop_.GetClock().Monotonic() + std::chrono::seconds(settings_.ResponseSeconds);
    const auto now = [this] { return loop_.GetClock().Monotonic(); };
    bool refreshed = false;
    // Whether an attempt may have been carried out though no answer said so:
    // lost on the way or a server error; a 401 or 429 was refused unrun.
    bool mayBeDone = false;
    std::chrono::seconds backoff(1);
    std::string lastTrouble;
    while (true) {
        std::string token;
        try {
            token = auth_.AccessToken(deadline);
        } catch (const ProcessorError& error) {
            // A write already on its way may have been done all the same.
            if (!write || !mayBeDone) throw;
            throw ProcessorError(QboLink::RequestLost, QboLink::ErrorSource,
                                 error.Description + ". The request was sent before and may have been done: check in "
                                                     "QuickBooks Online whether it was done before sending it once more");
        }
        HttpRequest request;
        request.Method = method;
        request.Url = settings_.ApiURL + "/v3/company/" + UrlEscape(auth_.RealmId()) + "/" + pathAndQuery;
        if (request.Url.back() != '?') request.Url += '&';
        request.Url += "minorversion=" + std::to_string(settings_.MinorVersion);
        request.Headers = {"Authorization: Bearer " + token, "Accept: application/json"};
        if (method == "POST") request.Headers.push_back("Content-Type: application/json");
        request.Body = body;
        const HttpResponse response = http_.Send(request, deadline);
        if (response.Answered() ? IsTransient(response.Status) : response.MayHaveArrived) mayBeDone = true;
        MonoTime retryAt = now();
        if (response.Answered() && response.Status == 401 && !refreshed) {
            refreshed = true;
            auth_.Invalidate();
            continue;
        }
        if (response.Answered() && response.Status == 401) {
            throw ProcessorError(QboLink::NotReachable, QboLink::ErrorSource,
                                 "QuickBooks Online refused the access token twice (HTTP 401): check the app's keys "
                                 "or run tarn-server -qbo-connect again");
        }
        if (response.Answered() && response.Status == 429) {
            lastTrouble = "QuickBooks Online throttled the request (HTTP 429)";
            retryAt += RetryAfter(response.RetryAfter);
        } else if (response.Answered() && IsTransient(response.Status)) {
            lastTrouble = "QuickBooks Online answered HTTP " + std::to_string(response.Status);
            retryAt += backoff;
            backoff = std::min(backoff * 2, std::chrono::seconds(8));
        } else if (!response.Answered()) {
            lastTrouble = "QuickBooks Online did not answer: " + response.TransportError;
            retryAt += backoff;
            backoff = std::min(backoff * 2, std::chrono::seconds(8));
        } else {
            nlohmann::json json = nlohmann::json::parse(response.Body, nullptr, false);
            if (json.is_discarded() || !json.is_object()) {
                if (response.Status == 200)
                    throw ProcessorError(QboLink::NotReachable, QboLink::ErrorSource,
                                         "QuickBooks Online answered with text that is not JSON");
                json = nlohmann::json::object();
            }
            if (response.Status == 200 && !json.contains("Fault")) {
                QboAnswer answer;
                answer.Body = std::move(json);
                return answer;
            }
            QboAnswer fault = FaultOf(std::move(json));
            if (fault.FaultCode.empty()) {
                fault.FaultCode = std::to_string(response.Status);
                fault.FaultMessage = "HTTP status " + std::to_string(response.Status);
            }
            return fault;
        }
        if (retryAt >= deadline || loop_.QuitRequested()) break;
        Pause(retryAt);
        if (loop_.QuitRequested()) break;
    }
    const std::string limit = std::to_string(settings_.ResponseSeconds);
    if (write && mayBeDone)
        throw ProcessorError(QboLink::RequestLost, QboLink::ErrorSource,
                             lastTrouble + "; no answer within " + limit +
                                 " seconds. It is not sent again: check in QuickBooks Online whether it was done "
                                 "before sending it once more");
    throw ProcessorError(QboLink::NotReachable, QboLink::ErrorSource,
                         lastTrouble + "; no answer within " + limit + " seconds");
}

}  // namespace tarn
