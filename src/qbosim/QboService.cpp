#include "qbosim/QboService.h"

#include <cctype>
#include <cstdio>

#include "qbosim/QboFault.h"
#include "qbosim/QboSeed.h"
#include "qbsim/StorageError.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

constexpr size_t kMostBatchItems = 30;

std::string UrlDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string UrlEncode(std::string_view text) {
    std::string out;
    char hex[4];
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// application/x-www-form-urlencoded fields.
std::map<std::string, std::string> FormFields(std::string_view body) {
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        const size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos) fields[UrlDecode(pair.substr(0, eq))] = UrlDecode(pair.substr(eq + 1));
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    }
    return fields;
}

std::string Base64Decode(std::string_view text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        const size_t value = alphabet.find(c);
        if (value == std::string::npos) return {};
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::string Find(const std::map<std::string, std::string>& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

std::vector<std::string> Segments(std::string_view path) {
    std::vector<std::string> segments;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        if (slash != 0) segments.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path = path.substr(slash + 1);
    }
    return segments;
}

// The token endpoint's error: {"error":"invalid_grant"}, no "time".
QboService::Response OAuthFailure(int status, const std::string& error) {
    QboService::Response response;
    response.Status = status;
    response.Body = Json{{"error", error}}.dump();
    return response;
}

}  // namespace

QboService::QboService(CompanyFile& file, Options options, Clock clock)
    : file_(file),
      options_(std::move(options)),
      clock_(std::move(clock)),
      store_(file),
      tokens_(file, [this] { return clock_() / 1000; }),
      books_(store_, [this] { return clock_() / 1000; }),
      throttle_(options_.Throttle) {
    file_.Begin();
    try {
        QboSeed::Ensure(store_, clock_() / 1000);
        file_.Commit();
    } catch (...) {
        file_.Rollback();
        throw;
    }
}

QboService::Response QboService::JsonResponse(int status, Json body) {
    const int64_t now = clock_();
    if (body.contains("fault"))
        body["time"] = now;  // the API gateway's faults carry milliseconds since 1970
    else
        body["time"] = QboJson::ResponseTime(now);
    Response response;
    response.Status = status;
    response.Body = body.dump();
    char tid[64];
    std::snprintf(tid, sizeof tid, "1-%llx-%llx", static_cast<unsigned long long>(now / 1000),
                  static_cast<unsigned long long>(++transactionIds_));
    response.Headers.emplace_back("intuit_tid", tid);
    return response;
}

QboService::Response QboService::FaultResponse(const QboFault& fault) {
    Response response = JsonResponse(fault.Status(), fault.Body());
    if (fault.Status() == 401)
        response.Headers.emplace_back("WWW-Authenticate", "Bearer realm=\"Intuit\", error=\"invalid_token\"");
    return response;
}

QboService::Response QboService::Handle(const Request& request) {
    try {
        const std::string& path = request.Path;
        if (path == "/connect/oauth2") return Authorize(request);
        if (path == "/oauth2/v1/tokens/bearer") return Token(request);
        const std::string admin = "/admin/";
        if (path.compare(0, admin.size(), admin) == 0) return Admin(request, path.substr(admin.size()));
        const std::string api = "/v3/company/";
        if (path.compare(0, api.size(), api) == 0) return Api(request, path.substr(api.size()));
        Response response;
        response.Status = 404;
        response.ContentType = "text/plain; charset=utf-8";
        response.Body = "Not Found: " + path + "\n";
        return response;
    } catch (const QboFault& fault) {
        return FaultResponse(fault);
    } catch (const Json::exception& error) {
        // A member of the wrong JSON type (an object where text belongs, ...): the request's fault.
        return FaultResponse(QboFault::Unsupported(std::string("a member of the wrong type: ") + error.what()));
    } catch (const std::exception& error) {
        Json body = {{"Fault",
                      {{"Error", Json::array({{{"Message", "An application error has occurred while processing your request"},
                                               {"Detail", std::string("System Failure Error: ") + error.what()},
                                               {"code", "10000"}}})},
                       {"type", "SystemFault"}}}};
        return JsonResponse(500, std::move(body));
    }
}

QboService::Response QboService::Authorize(const Request& request) {
    const std::string clientId = Find(request.Query, "client_id");
    const std::string redirect = Find(request.Query, "redirect_uri");
    Response response;
    response.ContentType = "text/plain; charset=utf-8";
    if (request.Method != "GET" || clientId.empty() || redirect.empty() ||
        Find(request.Query, "response_type") != "code") {
        response.Status = 400;
        response.Body = "The authorization request needs client_id, redirect_uri and response_type=code\n";
        return response;
    }
    if (!options_.ClientId.empty() && clientId != options_.ClientId) {
        response.Status = 400;
        response.Body = "Unknown client_id\n";
        return response;
    }
    const std::string code = tokens_.IssueCode(clientId, redirect);
    std::string location = redirect + (redirect.find('?') == std::string::npos ? "?" : "&");
    location += "code=" + UrlEncode(code);
    if (request.Query.count("state")) location += "&state=" + UrlEncode(Find(request.Query, "state"));
    location += "&realmId=" + UrlEncode(options_.RealmId);
    response.Status = 302;
    response.Headers.emplace_back("Location", location);
    response.Body = "Redirecting to " + location + "\n";
    return response;
}

bool QboService::ClientAccepted(const Request& request, std::string& clientId) const {
    const std::string authorization = Find(request.Headers, "authorization");
    const std::string basic = "Basic ";
    if (authorization.compare(0, basic.size(), basic) != 0) return false;
    const std::string pair = Base64Decode(TrimBlanks(std::string_view(authorization).substr(basic.size())));
    const size_t colon = pair.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    clientId = pair.substr(0, colon);
    if (options_.ClientId.empty()) return true;
    return clientId == options_.ClientId && pair.substr(colon + 1) == options_.ClientSecret;
}

QboService::Response QboService::Token(const Request& request) {
    Response response;
    std::string clientId;
    if (request.Method != "POST") return OAuthFailure(405, "invalid_request");
    if (!ClientAccepted(request, clientId)) return OAuthFailure(401, "invalid_client");
    const std::map<std::string, std::string> form = FormFields(request.Body);
    const std::string grantType = Find(form, "grant_type");
    try {
        QboTokens::Grant grant;
        file_.Begin();
        try {
            if (grantType == "authorization_code") {
                if (Find(form, "code").empty() || Find(form, "redirect_uri").empty())
                    throw OAuthError(400, "invalid_request");
                grant = tokens_.ExchangeCode(Find(form, "code"), clientId, Find(form, "redirect_uri"));
            } else if (grantType == "refresh_token") {
                if (Find(form, "refresh_token").empty()) throw OAuthError(400, "invalid_request");
                grant = tokens_.Refresh(Find(form, "refresh_token"), clientId);
            } else {
                throw OAuthError(400, "unsupported_grant_type");
            }
            file_.Commit();
        } catch (...) {
            file_.Rollback();
            throw;
        }
        Json body = {{"x_refresh_token_expires_in", QboTokens::RefreshSeconds},
                     {"refresh_token", grant.RefreshToken},
                     {"access_token", grant.AccessToken},
                     {"token_type", "bearer"},
                     {"expires_in", QboTokens::AccessSeconds}};
        response.Body = body.dump();
        response.Headers.emplace_back("Cache-Control", "no-store");
        return response;
    } catch (const OAuthError& error) {
        return OAuthFailure(error.Status(), error.what());
    }
}

QboService::Response QboService::Admin(const Request& request, const std::string& action) {
    Response response;
    response.ContentType = "text/plain; charset=utf-8";
    if (request.Method != "POST") {
        response.Status = 405;
        response.Body = "Only POST is served here\n";
        return response;
    }
    file_.Begin();
    try {
        if (action == "expire-access-tokens") {
            tokens_.ExpireAccessTokens();
            response.Body = "Every access token has expired\n";
        } else if (action == "revoke-tokens") {
            tokens_.RevokeAll();
            response.Body = "Every refresh and access token is revoked\n";
        } else if (action == "throttle") {
            const std::string count = Find(request.Query, "count");
            throttle_.RefuseNext(count.empty() ? 1 : std::stoll(count));
            response.Body = "The next " + (count.empty() ? std::string("1") : count) + " calls are throttled\n";
        } else if (action == "token") {
            std::string clientId = Find(request.Query, "client_id");
            if (clientId.empty()) clientId = options_.ClientId;
            const QboTokens::Grant grant = tokens_.Issue(clientId);
            response.ContentType = "application/json;charset=UTF-8";
            response.Body = Json{{"realmId", options_.RealmId},
                                 {"refresh_token", grant.RefreshToken},
                                 {"access_token", grant.AccessToken},
                                 {"expires_in", QboTokens::AccessSeconds}}
                                .dump();
        } else {
            response.Status = 404;
            response.Body = "No such control: " + action + "\n";
        }
        file_.Commit();
    } catch (...) {
        file_.Rollback();
        throw;
    }
    return response;
}

QboService::Response QboService::Api(const Request& request, const std::string& rest) {
    const std::vector<std::string> segments = Segments(rest);
    const std::string authorization = Find(request.Headers, "authorization");
    const std::string bearer = "Bearer ";
    if (!EqualsNoCase(std::string_view(authorization).substr(0, bearer.size()), bearer)) throw QboFault::Authentication("Authorization header missing");
    tokens_.CheckAccess(std::string(TrimBlanks(std::string_view(authorization).substr(bearer.size()))));
    if (segments.empty() || segments[0] != options_.RealmId) throw QboFault::Authorization();
    if (const int64_t wait = throttle_.Admit(clock_())) {
        Response response = FaultResponse(QboFault::Throttled());
        response.Headers.emplace_back("Retry-After", std::to_string(wait));
        return response;
    }
    if (segments.size() < 2) throw QboFault::Operation("GET /v3/company/" + rest);
    const std::string& resource = segments[1];
    if (resource == "query") {
        const std::string statement = request.Method == "POST" ? request.Body : Find(request.Query, "query");
        return JsonResponse(200, Json{{"QueryResponse", books_.Query(statement)}});
    }
    if (request.Method == "GET") return JsonResponse(200, Dispatch(request, segments));
    if (request.Method != "POST") throw QboFault::Operation(request.Method);
    return Write(request, [&] { return Dispatch(request, segments); });
}

QboService::Response QboService::Write(const Request& request, const std::function<Json()>& write) {
    const std::string requestId = Find(request.Query, "requestid");
    if (!requestId.empty()) {
        if (const std::optional<QboStore::Reply> kept = store_.KeptReply(requestId)) {
            Response response;
            response.Status = kept->Status;
            response.Body = kept->Body;
            return response;
        }
    }
    Response response;
    file_.Begin();
    try {
        response = JsonResponse(200, write());
        if (!requestId.empty()) store_.KeepReply(requestId, {response.Status, response.Body}, clock_());
        file_.Commit();
        return response;
    } catch (const QboFault& fault) {
        file_.Rollback();
        response = FaultResponse(fault);
    } catch (...) {
        file_.Rollback();
        throw;
    }
    // A refused write is refused again when it comes back with its requestid.
    if (!requestId.empty() && response.Status == 400) {
        file_.Begin();
        try {
            store_.KeepReply(requestId, {response.Status, response.Body}, clock_());
            file_.Commit();
        } catch (...) {
            file_.Rollback();
            throw;
        }
    }
    return response;
}

Json QboService::Dispatch(const Request& request, const std::vector<std::string>& segments) {
    const std::string& resource = segments[1];
    if (request.Method == "POST" && resource == "batch") {
        Json body;
        try {
            body = Json::parse(request.Body);
        } catch (const Json::exception&) {
            throw QboFault::Unsupported("the request body is not JSON");
        }
        return Batch(body);
    }
    const QboEntityKind* kind = QboEntityKind::Named(resource);
    if (kind == nullptr) throw QboFault::Operation(request.Method + " " + resource);
    if (request.Method == "GET") {
        const std::string id = segments.size() > 2 ? segments[2] : std::string();
        if (id.empty() && kind->Kind != QboEntityKind::Category::Singleton) throw QboFault::Required("Id");
        return Json{{kind->Name, books_.Read(*kind, id)}};
    }
    Json body;
    try {
        body = Json::parse(request.Body);
    } catch (const Json::exception&) {
        throw QboFault::Unsupported("the request body is not JSON");
    }
    const std::string operation = Find(request.Query, "operation");
    if (operation == "delete") return Json{{kind->Name, books_.Delete(*kind, body)}};
    if (operation == "update" || (operation.empty() && body.is_object() && body.contains("Id")))
        return Json{{kind->Name, books_.Update(*kind, body)}};
    if (!operation.empty() && operation != "create") throw QboFault::Operation(operation);
    return Json{{kind->Name, books_.Create(*kind, body)}};
}

Json QboService::Batch(const Json& body) {
    if (!body.is_object() || !body.contains("BatchItemRequest") || !body["BatchItemRequest"].is_array())
        throw QboFault::Required("BatchItemRequest");
    const Json& items = body["BatchItemRequest"];
    if (items.size() > kMostBatchItems)
        throw QboFault::Unsupported("BatchItemRequest: at most " + std::to_string(kMostBatchItems) + " items",
                                    "BatchItemRequest");
    Json answers = Json::array();
    for (const Json& item : items) {
        Json answer;
        file_.Savepoint();
        try {
            answer = BatchItem(item);
            file_.Release();
        } catch (const QboFault& fault) {
            file_.RollbackToSavepoint();
            answer = fault.Body();
        } catch (const Json::exception& error) {
            file_.RollbackToSavepoint();
            answer = QboFault::Unsupported(std::string("a member of the wrong type: ") + error.what()).Body();
        }
        answer["bId"] = item.is_object() && item.contains("bId") ? item["bId"] : Json();
        answers.push_back(std::move(answer));
    }
    return Json{{"BatchItemResponse", std::move(answers)}};
}

Json QboService::BatchItem(const Json& item) {
    if (!item.is_object() || QboJson::Text(item, "bId").empty()) throw QboFault::Required("bId");
    if (item.contains("Query")) return Json{{"QueryResponse", books_.Query(QboJson::Text(item, "Query"))}};
    const std::string operation = QboJson::Text(item, "operation");
    for (const QboEntityKind& kind : QboEntityKind::All()) {
        if (!item.contains(kind.Name)) continue;
        const Json& body = item[kind.Name];
        if (operation == "create") return Json{{kind.Name, books_.Create(kind, body)}};
        if (operation == "update") return Json{{kind.Name, books_.Update(kind, body)}};
        if (operation == "delete") return Json{{kind.Name, books_.Delete(kind, body)}};
        throw QboFault::Required("operation");
    }
    throw QboFault::Unsupported("the batch item names no entity");
}

}  // namespace tarn
