#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "platform/EventLoop.h"
#include "qbo/HttpTransport.h"
#include "qbo/QboAuthorization.h"
#include "qbo/QboSettings.h"

namespace tarn {

// What QuickBooks Online answered to one call: its JSON on success, or its
// fault ({"Fault":{"Error":[{"Message","Detail","code"}],"type":...}}).
struct QboAnswer {
    nlohmann::json Body;
    bool IsFault = false;
    std::string FaultCode;     // the first error's "code"
    std::string FaultMessage;  // its "Message"
    std::string FaultDetail;   // its "Detail"
    std::string FaultElement;  // its "element", when named
};

// Calls of QuickBooks Online's Accounting API v3 for one company:
// /v3/company/{realmId}/{path}?minorversion=N, with the access token, JSON
// in and out. A write carries its requestid, so QuickBooks Online answers a
// repeated one with the first result instead of writing twice.
//
// Each call is tried again within ResponseSeconds when QuickBooks Online
// throttles it (429, after Retry-After seconds), fails with a transient
// server error (500, 502, 503, 504) or its answer is lost on the way; a
// write is only ever repeated with its same requestid. A 401 refreshes the
// access token once. A call that gets no answer in time throws
// ProcessorError: RequestLost for a write an attempt of which may have been
// carried out (its answer lost, a server error), else NotReachable.
class QboApi {
public:
    QboApi(EventLoop& loop, HttpTransport& http, QboAuthorization& auth, const QboSettings& settings);

    QboAnswer Query(const std::string& statement);
    QboAnswer Read(const std::string& entity, const std::string& id);
    // The company's CompanyInfo (read by the realm's own Id).
    QboAnswer CompanyInfo();
    const std::string& RealmId() const { return auth_.RealmId(); }
    // POST of `body` to `entity` (lower-case resource name), with
    // `operation` ("", "update", "delete") and the write's `requestId`.
    QboAnswer Write(const std::string& entity, const nlohmann::json& body, const std::string& requestId,
                    const std::string& operation = "");
    // The batch endpoint: up to 30 BatchItemRequest entries in one call.
    QboAnswer Batch(const nlohmann::json& body, const std::string& requestId);

    static std::string UrlEscape(const std::string& text);
    // A fault object ({"Fault":{...}} or the Fault itself) as an answer.
    static QboAnswer FaultOf(nlohmann::json body);
    // The rows of a query answer ({"QueryResponse":{"Customer":[...]}});
    // an empty array when it has none.
    static const nlohmann::json& Rows(const nlohmann::json& body, const std::string& entity);

private:
    QboAnswer Call(const std::string& method, const std::string& pathAndQuery, const std::string& body, bool write);
    // Lets the loop run until `until` (or the gateway stops).
    void Pause(MonoTime until);

    EventLoop& loop_;
    HttpTransport& http_;
    QboAuthorization& auth_;
    QboSettings settings_;
};

}  // namespace tarn
