#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qbsim/CompanyFile.h"
#include "qbosim/QboBooks.h"
#include "qbosim/QboFault.h"
#include "qbosim/QboJson.h"
#include "qbosim/QboStore.h"
#include "qbosim/QboThrottle.h"
#include "qbosim/QboTokens.h"

namespace tarn {

// QuickBooks Online's API over one company file, one HTTP exchange at a
// time, apart from any socket:
//   GET  /connect/oauth2?client_id&redirect_uri&response_type=code&scope&state
//        the consent page, granted at once: 302 to redirect_uri?code&state&realmId
//   POST /oauth2/v1/tokens/bearer  grant_type=authorization_code (code,
//        redirect_uri) or refresh_token (refresh_token), client by HTTP Basic
//   /v3/company/{realmId}/query?query=...  (GET, or POST with the statement as body)
//   GET  /v3/company/{realmId}/{entity}/{id}, /companyinfo/{realmId}, /preferences
//   POST /v3/company/{realmId}/{entity}  create; with Id an update; ?operation=delete
//   POST /v3/company/{realmId}/batch  {"BatchItemRequest":[{"bId",...}]}
//   POST /admin/expire-access-tokens, /admin/revoke-tokens, /admin/throttle?count=N,
//        /admin/token  the test's controls (a fresh token pair, without a browser)
// Every API call needs a current bearer access token (else 401) for this
// realm (else 403), and may be throttled (429 with Retry-After). A POST with a
// requestid that was answered before gets the kept answer and changes
// nothing; each write is one transaction of the company file, committed with
// its kept answer.
class QboService {
public:
    struct Request {
        std::string Method;
        std::string Path;
        std::map<std::string, std::string> Query;    // decoded
        std::map<std::string, std::string> Headers;  // names in lower case
        std::string Body;
    };
    struct Response {
        int Status = 200;
        std::string ContentType = "application/json;charset=UTF-8";
        std::vector<std::pair<std::string, std::string>> Headers;
        std::string Body;
    };
    struct Options {
        std::string RealmId;
        std::string ClientId;      // "" takes any client
        std::string ClientSecret;  // checked with ClientId
        QboThrottle::Policy Throttle;
    };
    // Milliseconds since 1970.
    using Clock = std::function<int64_t()>;

    // Makes the stand-in's tables in the file and, the first time, its
    // company (QboSeed).
    QboService(CompanyFile& file, Options options, Clock clock);

    Response Handle(const Request& request);
    const std::string& RealmId() const { return options_.RealmId; }

private:
    Response Authorize(const Request& request);
    Response Token(const Request& request);
    Response Admin(const Request& request, const std::string& action);
    Response Api(const Request& request, const std::string& rest);
    // Runs a write in a transaction with its requestid.
    Response Write(const Request& request, const std::function<Json()>& write);
    Json Dispatch(const Request& request, const std::vector<std::string>& segments);
    Json Batch(const Json& body);
    Json BatchItem(const Json& item);
    Response JsonResponse(int status, Json body);
    Response FaultResponse(const QboFault& fault);
    bool ClientAccepted(const Request& request, std::string& clientId) const;

    CompanyFile& file_;
    Options options_;
    Clock clock_;
    QboStore store_;
    QboTokens tokens_;
    QboBooks books_;
    QboThrottle throttle_;
    int64_t transactionIds_ = 0;
};

}  // namespace tarn
