#pragma once
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "qbo/HttpTransport.h"
#include "qbo/QboAdmin.h"

namespace tarn {

// A transport whose answers a test gives: by default a rule per request
// (`Answer`), before that any answers queued with `Then` in their order.
// Every request is recorded as sent.
class ScriptedHttp : public HttpTransport {
public:
    using Rule = std::function<HttpResponse(const HttpRequest&)>;

    HttpResponse Send(const HttpRequest& request, MonoTime /*deadline*/) override {
        Sent.push_back(request);
        if (!queued_.empty()) {
            HttpResponse response = queued_.front();
            queued_.pop_front();
            return response;
        }
        return Answer ? Answer(request) : HttpResponse{404, "{}", {}, {}};
    }

    void Then(HttpResponse response) { queued_.push_back(std::move(response)); }

    // The requests whose URL holds `part`.
    std::vector<HttpRequest> To(const std::string& part) const {
        std::vector<HttpRequest> found;
        for (const HttpRequest& request : Sent)
            if (request.Url.find(part) != std::string::npos) found.push_back(request);
        return found;
    }

    Rule Answer;
    std::vector<HttpRequest> Sent;

private:
    std::deque<HttpResponse> queued_;
};

#ifdef TARN_SOURCE_DIR
// A published answer kept in tests/qbo/fixtures (SOURCES.md there says whose).
inline std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(TARN_SOURCE_DIR) + "/tests/qbo/fixtures/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
#endif

inline HttpResponse Ok(std::string body) { return {200, std::move(body), {}, {}}; }

// The query statement of a /query request, decoded.
inline std::string StatementOf(const HttpRequest& request) {
    return QboAdmin::QueryValue(request.Url, "query").value_or("");
}

}  // namespace tarn
