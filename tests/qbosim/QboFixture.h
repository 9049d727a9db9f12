#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "qbosim/QboService.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/QbSimTool.h"
#include "support/ScratchFolder.h"

namespace tarn::test {

// A QuickBooks Online stand-in over a fresh sample company file, called
// exchange by exchange without a socket, with a clock the test moves, and an
// access token got through the authorization endpoint and the token endpoint
// as a gateway gets it.
//
// The shapes the tests expect were checked against Intuit's published
// reference and recorded responses: entities, QueryResponse and the
// "time" member against the recorded responses in a Clojure QuickBooks
// Online client's test data (namespace intuit.quickbooks.online: Customer,
// Invoice, Payment, CompanyInfo, Preferences, Estimate, Bill, Item, Vendor);
// batch requests and answers and the faults 6240, 610 and 5010 against the
// recorded batch exchange in a Rust QuickBooks Online client's tests; the
// fault envelope against Intuit's "Handling common errors" page; the 401
// body (lower-case "fault", type AUTHENTICATION, code 3200, time in
// milliseconds) against the recorded answers quoted in a Go and a C# client;
// invalid_grant against intuit/oauth-jsclient issue 128; the redirect's code,
// state and realmId against Intuit's OAuth 2.0 guide.
class QboFixture : public ::testing::Test {
public:
    static constexpr const char* Redirect = "http://localhost:8765/callback";
    static constexpr const char* Client = "test-client";

    QboFixture() {
        companyPath = folder / "Sample.QBW";
        std::ostringstream out, err;
        std::istringstream in;
        if (QbSimTool::Run({"create", "--sample", companyPath}, in, out, err) != 0)
            throw std::runtime_error("no sample company: " + err.str());
        file = CompanyFile::Open(companyPath);
        Start({});
    }

    // (Re)starts the service with `options` (realm "9130354335939256" unless given).
    void Start(QboService::Options options) {
        if (options.RealmId.empty()) options.RealmId = "9130354335939256";
        realm = options.RealmId;
        service.reset();
        service = std::make_unique<QboService>(*file, options, [this] { return nowMillis; });
    }

    QboService::Response Call(const std::string& method, const std::string& path,
                              std::map<std::string, std::string> query = {}, const std::string& body = "",
                              std::map<std::string, std::string> headers = {}) {
        QboService::Request request;
        request.Method = method;
        request.Path = path;
        request.Query = std::move(query);
        request.Headers = std::move(headers);
        request.Body = body;
        return service->Handle(request);
    }

    static std::string Basic(const std::string& user, const std::string& secret) {
        static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::string in = user + ":" + secret;
        std::string out;
        int value = 0, bits = -6;
        for (unsigned char c : in) {
            value = (value << 8) + c;
            bits += 8;
            while (bits >= 0) {
                out += alphabet[(value >> bits) & 0x3F];
                bits -= 6;
            }
        }
        if (bits > -6) out += alphabet[((value << 8) >> (bits + 8)) & 0x3F];
        while (out.size() % 4) out += '=';
        return "Basic " + out;
    }

    // The code of the authorization endpoint's redirect.
    std::string AuthorizationCode(const std::string& client = Client) {
        const QboService::Response redirect =
            Call("GET", "/connect/oauth2",
                 {{"client_id", client}, {"redirect_uri", Redirect}, {"response_type", "code"},
                  {"scope", "com.intuit.quickbooks.accounting"}, {"state", "s1"}});
        for (const auto& [name, value] : redirect.Headers) {
            if (name != "Location") continue;
            const size_t at = value.find("code=") + 5;
            return value.substr(at, value.find('&', at) - at);
        }
        return "";
    }

    QboService::Response TokenCall(const std::string& form, const std::string& client = Client,
                                   const std::string& secret = "secret") {
        return Call("POST", "/oauth2/v1/tokens/bearer", {}, form, {{"authorization", Basic(client, secret)}});
    }

    // Connects as a gateway does: authorization code, then tokens.
    void Connect() {
        const QboService::Response tokens =
            TokenCall("grant_type=authorization_code&code=" + AuthorizationCode() +
                      "&redirect_uri=http%3A%2F%2Flocalhost%3A8765%2Fcallback");
        ASSERT_EQ(tokens.Status, 200) << tokens.Body;
        const Json grant = Json::parse(tokens.Body);
        accessToken = grant["access_token"];
        refreshToken = grant["refresh_token"];
    }

    std::string Api(const std::string& rest) const { return "/v3/company/" + realm + "/" + rest; }
    std::map<std::string, std::string> Bearer() const { return {{"authorization", "Bearer " + accessToken}}; }

    // An API call; the body parsed.
    Json Get(const std::string& rest, std::map<std::string, std::string> query = {}) {
        last = Call("GET", Api(rest), std::move(query), "", Bearer());
        return Json::parse(last.Body);
    }
    Json Post(const std::string& rest, const Json& body, std::map<std::string, std::string> query = {}) {
        last = Call("POST", Api(rest), std::move(query), body.dump(), Bearer());
        return Json::parse(last.Body);
    }
    Json Query(const std::string& statement) { return Get("query", {{"query", statement}, {"minorversion", "75"}})["QueryResponse"]; }
    // The first error's code of a fault answer, "" when it is none.
    static std::string FaultCode(const Json& answer) {
        if (answer.contains("Fault")) return answer["Fault"]["Error"][0]["code"];
        if (answer.contains("fault")) return answer["fault"]["error"][0]["code"];
        return "";
    }
    // The Id of the element of `entity` whose name field is `name`.
    std::string IdOf(const std::string& entity, const std::string& name) {
        const std::string field = entity == "Customer" || entity == "Vendor" || entity == "Employee" ? "DisplayName" : "Name";
        const Json found = Query("select * from " + entity + " where " + field + " = '" + name + "'");
        return found.contains(entity) ? found[entity][0]["Id"].get<std::string>() : "<none>";
    }
    Json CreateCustomer(const std::string& name, const Json& more = Json::object()) {
        Json body = more;
        body["DisplayName"] = name;
        return Post("customer", body)["Customer"];
    }

    ScratchFolder folder;
    std::string companyPath;
    std::unique_ptr<CompanyFile> file;
    std::unique_ptr<QboService> service;
    std::string realm;
    int64_t nowMillis = 1798761600000;  // 2027-01-01
    std::string accessToken;
    std::string refreshToken;
    QboService::Response last;
};

}  // namespace tarn::test
