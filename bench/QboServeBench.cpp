// The QuickBooks Online chain's speed, one client: the time a request takes
// through the gateway's QuickBooks Online back end (qbXML translated to the
// API, HTTP on the gateway's loop by libcurl, `tarn-qbsim qbo-serve` in a
// process of its own over a sample company file) beside the qbXML stand-in
// back end called directly in the same process on a sample company file of
// its own, and beside qbo-serve called directly over HTTP with the query the
// back end sends (so the chain's cost splits into the server's and the
// gateway's). The request is a CustomerQueryRq by FullName. The three are
// measured interleaved, several times; the summary gives their medians,
// the ratio and the added latency per request.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchProcess.h"
#include "InterleavedMedians.h"
#include "StandInSession.h"
#include "platform/EventLoop.h"
#include "qbo/QboProcessor.h"
#include "qbo/QboTokenFile.h"
#include "qbsim/QbSimTool.h"

namespace {

using tarn::EventLoop;

const std::string kQuery =
    "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"stopOnError\">\r\n"
    "<CustomerQueryRq requestID=\"1\">\r\n<FullName>Abercrombie Hardware</FullName>\r\n</CustomerQueryRq>\r\n"
    "</QBXMLMsgsRq>\r\n</QBXML>\r\n";
// The statement the back end sends for it (QboQueries: the name field, every active status).
const std::string kStatement =
    "SELECT * FROM Customer WHERE DisplayName IN ('Abercrombie Hardware') AND Active IN (true, false)";
constexpr const char* kClient = "bench-client";

const tarn::bench::ScratchRoot& Root() {
    static const tarn::bench::ScratchRoot root;
    return root;
}

std::string SampleCompany(const std::string& name) {
    const std::string path = Root().Path() + "/" + name;
    std::ostringstream out, err;
    std::istringstream in;
    if (tarn::QbSimTool::Run({"create", "--sample", path}, in, out, err) != 0) std::abort();
    return path;
}

size_t Append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// A kept-alive HTTP client to qbo-serve.
class Http {
public:
    explicit Http(std::string base) : base_(std::move(base)), curl_(curl_easy_init()) {
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
    }
    ~Http() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    void Bearer(const std::string& token) {
        headers_ = curl_slist_append(headers_, ("Authorization: Bearer " + token).c_str());
        headers_ = curl_slist_append(headers_, "Accept: application/json");
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    }
    const std::string& Call(const std::string& path, const char* post = nullptr) {
        body_.clear();
        curl_easy_setopt(curl_, CURLOPT_URL, (base_ + path).c_str());
        if (post != nullptr) curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, post);
        else curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
        if (curl_easy_perform(curl_) != CURLE_OK) std::abort();
        return body_;
    }
    std::string Escape(const std::string& text) {
        char* escaped = curl_easy_escape(curl_, text.c_str(), static_cast<int>(text.size()));
        std::string out = escaped;
        curl_free(escaped);
        return out;
    }

private:
    std::string base_;
    CURL* curl_;
    curl_slist* headers_ = nullptr;
    std::string body_;
};

// qbo-serve in its own process, with a token pair for the benchmark's client.
struct Server {
    std::unique_ptr<tarn::bench::ChildProgram> program;
    std::string base, realm, refresh;
    Server() {
        const std::string secret = Root().Path() + "/secret";
        std::ofstream(secret) << "bench-secret\n";
        program = std::make_unique<tarn::bench::ChildProgram>(
            std::vector<std::string>{tarn::bench::BuildFolder() + "/tarn-qbsim", "qbo-serve", "--company",
                                     SampleCompany("Online.QBW"), "--port", "0", "--client-id", kClient,
                                     "--client-secret-file", secret},
            Root().Path() + "/serve.txt");
        program->WaitForOutput("serving QuickBooks Online");
        std::smatch match;
        const std::string out = program->Out();
        std::regex_search(out, match, std::regex(R"(realm ([0-9]+) at (http://[0-9.:]+))"));
        realm = match[1];
        base = match[2];
        const nlohmann::json grant = nlohmann::json::parse(Http(base).Call("/admin/token?client_id=" + std::string(kClient), ""));
        refresh = grant["refresh_token"];
    }
};

Server& Serve() {
    static Server server;
    return server;
}

// The qbXML stand-in called directly, on a sample company of its own.
struct Direct : tarn::bench::StandInSession {
    Direct() : StandInSession(SampleCompany("Direct.QBW")) {}
};

// The gateway's QuickBooks Online back end, connected to qbo-serve.
struct Chain {
    EventLoop loop;
    std::shared_ptr<tarn::QboProcessor> processor;
    std::string ticket;
    Chain() {
        Server& server = Serve();
        const std::string ini = Root().Path() + "/trn.ini";
        std::ofstream(ini) << "[QBO]\r\nApiURL=" << server.base << "\r\nTokenURL=" << server.base
                           << "/oauth2/v1/tokens/bearer\r\nAuthorizeURL=" << server.base
                           << "/connect/oauth2\r\nClientID=" << kClient << "\r\nClientSecretFile=" << Root().Path()
                           << "/secret\r\nRealmID=" << server.realm << "\r\n";
        tarn::QboTokenFile(Root().Path() + "/qbo-token.json").Save({server.realm, server.refresh});
        processor = tarn::QboProcessor::Create(loop, ini);
        processor->OpenConnection("bench", "bench");
        ticket = processor->BeginSession("", 2);
        if (processor->ProcessRequest(ticket, kQuery).find("<Name>Abercrombie Hardware</Name>") == std::string::npos)
            std::abort();
    }
    ~Chain() {
        processor->EndSession(ticket);
        processor->CloseConnection();
    }
};

// qbo-serve called directly with the back end's statement.
struct ServerDirect {
    Http http{Serve().base};
    std::string path;
    ServerDirect() {
        const nlohmann::json tokens = nlohmann::json::parse(
            Http(Serve().base).Call("/admin/token?client_id=" + std::string(kClient), ""));
        http.Bearer(tokens["access_token"]);
        path = "/v3/company/" + Serve().realm + "/query?minorversion=75&query=" + http.Escape(kStatement);
        if (http.Call(path).find("Abercrombie Hardware") == std::string::npos) std::abort();
    }
};

template <typename Side>
Side& Once() {
    static Side side;
    return side;
}

void BM_StandInDirect(benchmark::State& state) {
    Direct& direct = Once<Direct>();
    for (auto _ : state) benchmark::DoNotOptimize(direct.processor.ProcessRequest(direct.ticket, kQuery));
    state.SetItemsProcessed(state.iterations());
}

void BM_QboServeDirect(benchmark::State& state) {
    ServerDirect& server = Once<ServerDirect>();
    for (auto _ : state) benchmark::DoNotOptimize(server.http.Call(server.path));
    state.SetItemsProcessed(state.iterations());
}

void BM_ThroughQboServe(benchmark::State& state) {
    Chain& chain = Once<Chain>();
    for (auto _ : state) benchmark::DoNotOptimize(chain.processor->ProcessRequest(chain.ticket, kQuery));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_StandInDirect)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->MinTime(0.5);
BENCHMARK(BM_QboServeDirect)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->MinTime(0.5);
BENCHMARK(BM_ThroughQboServe)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, double> medians = tarn::bench::RunInterleaved(argc, argv);
    const double direct = medians["BM_StandInDirect"];
    const double server = medians["BM_QboServeDirect"];
    const double chain = medians["BM_ThroughQboServe"];
    if (direct > 0 && chain > 0) {
        std::printf("\nmedian per request: qbXML stand-in directly %.1f us, qbo-serve directly over HTTP %.1f us, "
                    "through the QuickBooks Online back end and qbo-serve %.1f us\n",
                    direct, server, chain);
        std::printf("ratio %.1fx the stand-in, added latency %.1f us per request (%.1f us of it over qbo-serve called "
                    "directly: the back end's translation and its HTTP)\n",
                    chain / direct, chain - direct, server > 0 ? chain - server : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
