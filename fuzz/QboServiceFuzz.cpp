// The QuickBooks Online stand-in on any exchange with a valid access token:
// the first line is the path after /v3/company/{realm}/ (a query string
// after "?", as key=value&...), the rest the body (a POST when there is one).
// Never a crash, and every answer is JSON with a status the API uses.
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>

#include "FuzzSupport.h"
#include "qbosim/QboService.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/QbSimTool.h"

namespace {

using namespace tarn;

struct Served {
    Served() {
        const std::string company = fuzz::ScratchFolder() + "/Online.QBW";
        std::ostringstream out, err;
        std::istringstream in;
        if (QbSimTool::Run({"create", "--sample", company}, in, out, err) != 0) std::abort();
        file = CompanyFile::Open(company);
        QboService::Options options;
        options.RealmId = "1";
        service = std::make_unique<QboService>(*file, options, [] { return int64_t{1798761600000}; });
        QboService::Request issue;
        issue.Method = "POST";
        issue.Path = "/admin/token";
        token = nlohmann::ordered_json::parse(service->Handle(issue).Body)["access_token"];
    }
    std::unique_ptr<CompanyFile> file;
    std::unique_ptr<QboService> service;
    std::string token;
};

std::map<std::string, std::string> QueryOf(std::string_view text) {
    std::map<std::string, std::string> query;
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        const size_t eq = pair.find('=');
        query[std::string(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1));
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    }
    return query;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Served served;
    const std::string input = fuzz::Input(data, size);
    const size_t newline = input.find('\n');
    const std::string target = input.substr(0, newline);
    QboService::Request request;
    request.Body = newline == std::string::npos ? "" : input.substr(newline + 1);
    request.Method = request.Body.empty() ? "GET" : "POST";
    const size_t question = target.find('?');
    request.Path = "/v3/company/1/" + target.substr(0, question);
    if (question != std::string::npos) request.Query = QueryOf(std::string_view(target).substr(question + 1));
    request.Headers["authorization"] = "Bearer " + served.token;
    const QboService::Response response = served.service->Handle(request);
    if (response.Status != 200 && response.Status != 400 && response.Status != 404) std::abort();
    if (response.Status != 404) (void)nlohmann::ordered_json::parse(response.Body);  // throws, so aborts, if not JSON
    return 0;
}
