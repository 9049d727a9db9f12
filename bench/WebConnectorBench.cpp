// The Web Connector chain's speed, one client: requests per second and the
// time each request takes through the back end (the gateway's endpoint on
// its loop, SOAP over loopback HTTP, tarn-qbsim connect's client on a thread
// of its own, the stand-in behind it) beside the stand-in back end called
// directly in the same process on an identical company file. The request is a
// CustomerQueryRq by FullName. The two are measured interleaved, several
// times; the summary gives their medians, the ratio and the added latency.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "InterleavedMedians.h"
#include "StandInSession.h"
#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/SimRequestProcessor.h"
#include "wcclient/WebConnectorClient.h"
#include "webconnector/PasswordHash.h"
#include "webconnector/WebConnectorProcessor.h"

namespace {

using tarn::EventLoop;

const std::string kQuery =
    "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"stopOnError\">\r\n"
    "<CustomerQueryRq requestID=\"1\">\r\n<FullName>Acme Ltd</FullName>\r\n</CustomerQueryRq>\r\n</QBXMLMsgsRq>\r\n"
    "</QBXML>\r\n";

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarn-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// A company file with one customer, Acme Ltd.
std::string Company(const std::string& name) {
    const std::string path = (Folder() / name).string();
    EventLoop loop;
    tarn::SimRequestProcessor processor(loop, "");
    tarn::CompanyFile::Create(path, "Bench");
    processor.OpenConnection("bench", "bench");
    const std::string ticket = processor.BeginSession(path, 2);
    processor.ProcessRequest(ticket, "<?xml version=\"1.0\"?><?qbxml version=\"3.0\"?><QBXML><QBXMLMsgsRq onError=\"stopOnError\">"
                                     "<CustomerAddRq><CustomerAdd><Name>Acme Ltd</Name></CustomerAdd></CustomerAddRq>"
                                     "</QBXMLMsgsRq></QBXML>");
    processor.EndSession(ticket);
    processor.CloseConnection();
    return path;
}

// The stand-in called directly.
struct Direct : tarn::bench::StandInSession {
    Direct() : StandInSession(Company("Direct.QBW")) {}
};

// The gateway's back end with its run: tarn-qbsim connect's client on a thread.
struct Chain {
    EventLoop loop;
    std::shared_ptr<tarn::WebConnectorProcessor> processor;
    std::thread connector;
    std::atomic<bool> connectorDone{false};
    std::string ticket;

    Chain() {
        const std::string settings = (Folder() / "trn.ini").string();
        std::ofstream(settings) << "[WebConnector]\r\nPort=0\r\nUserName=tarn\r\nPasswordHash="
                                << tarn::PasswordHash::Make("bench") << "\r\n";
        processor = tarn::WebConnectorProcessor::Create(loop, settings);
        tarn::WebConnectorClient::Options options;
        options.Url = "http://127.0.0.1:" + std::to_string(processor->Port()) + "/qbwc";
        options.UserName = "tarn";
        options.Password = "bench";
        options.PauseSeconds = 0;
        const std::string company = Company("Chain.QBW");
        processor->OpenConnection("bench", "bench");
        connector = std::thread([this, options] {
            std::ostringstream out, err;
            tarn::WebConnectorClient(options).RunOnce(out, err);
            connectorDone = true;
        });
        ticket = processor->BeginSession(company, 2);
    }
    ~Chain() {
        processor->EndSession(ticket);
        processor->CloseConnection();
        // The client's thread ending is no event of the loop: a timer wakes it to look.
        tarn::Timer look(loop, 10, true);
        loop.RunUntil([this] { return connectorDone.load(); });
        connector.join();
    }
};

Direct& DirectSide() {
    static Direct direct;
    return direct;
}

Chain& ChainSide() {
    static Chain chain;
    return chain;
}

void BM_StandInDirect(benchmark::State& state) {
    Direct& direct = DirectSide();
    for (auto _ : state) benchmark::DoNotOptimize(direct.processor.ProcessRequest(direct.ticket, kQuery));
    state.SetItemsProcessed(state.iterations());
}

void BM_ThroughWebConnector(benchmark::State& state) {
    Chain& chain = ChainSide();
    for (auto _ : state) benchmark::DoNotOptimize(chain.processor->ProcessRequest(chain.ticket, kQuery));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_StandInDirect)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->MinTime(0.5);
BENCHMARK(BM_ThroughWebConnector)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, double> medians = tarn::bench::RunInterleaved(argc, argv);
    const double direct = medians["BM_StandInDirect"];
    const double chain = medians["BM_ThroughWebConnector"];
    if (direct > 0 && chain > 0) {
        std::printf("\nmedian per request: stand-in directly %.1f us (%.0f/s), through the Web Connector %.1f us (%.0f/s)\n",
                    direct, 1e6 / direct, chain, 1e6 / chain);
        std::printf("ratio %.1fx, added latency %.1f us per request\n", chain / direct, chain - direct);
        std::fflush(stdout);
    }
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
