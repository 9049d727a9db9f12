// In-process speed of the QuickBooks stand-in: CustomerAddRq and
// CustomerQueryRq by FullName against company files of 1,000, 10,000 and
// 100,000 customers. Every request is a committed transaction on disk, so
// requests per second are counted in wall-clock time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "platform/EventLoop.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/SimRequestProcessor.h"
#include "QbxmlSamples.h"

namespace {

using tarn::CompanyFile;
using tarn::EventLoop;
using tarn::SimRequestProcessor;
using tarn::bench::CustomerName;
using tarn::bench::Envelope;

std::string AddMessage(const std::string& name) {
    return "<CustomerAddRq><CustomerAdd><Name>" + name + "</Name><CompanyName>" + name +
           "</CompanyName><BillAddress><City>Bayshore</City><State>CA</State></BillAddress>"
           "<Phone>415-555-0100</Phone></CustomerAdd></CustomerAddRq>\r\n";
}

// A company file with `customers` customers, made once per size and kept for
// the program's run in a temporary folder.
const std::string& CompanyWith(int64_t customers) {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarn-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    static std::map<int64_t, std::string> made;
    auto found = made.find(customers);
    if (found != made.end()) return found->second;
    const std::string path = (folder / ("Bench" + std::to_string(customers) + ".QBW")).string();
    EventLoop loop;
    SimRequestProcessor processor(loop, "");
    CompanyFile::Create(path, "Bench");
    processor.OpenConnection("bench", "bench");
    const std::string ticket = processor.BeginSession(path, 2);
    constexpr int64_t kBatch = 1000;
    for (int64_t first = 0; first < customers; first += kBatch) {
        std::string messages;
        for (int64_t n = first; n < std::min(customers, first + kBatch); ++n) messages += AddMessage(CustomerName(n));
        processor.ProcessRequest(ticket, Envelope(messages));
    }
    processor.EndSession(ticket);
    processor.CloseConnection();
    return made.emplace(customers, path).first->second;
}

// A session on the company file of the given size.
struct Session {
    explicit Session(int64_t customers) : processor(loop, "") {
        processor.OpenConnection("bench", "bench");
        ticket = processor.BeginSession(CompanyWith(customers), 2);
    }
    ~Session() { processor.CloseConnection(); }
    EventLoop loop;
    SimRequestProcessor processor;
    std::string ticket;
};

void BM_CustomerAddRq(benchmark::State& state) {
    Session session(state.range(0));
    static int64_t next = 10'000'000;
    for (auto _ : state) {
        const std::string answer =
            session.processor.ProcessRequest(session.ticket, Envelope(AddMessage(CustomerName(next++))));
        benchmark::DoNotOptimize(answer.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CustomerQueryRqByFullName(benchmark::State& state) {
    const int64_t customers = state.range(0);
    Session session(customers);
    std::mt19937_64 random(42);
    std::uniform_int_distribution<int64_t> pick(0, customers - 1);
    for (auto _ : state) {
        const std::string answer = session.processor.ProcessRequest(
            session.ticket,
            Envelope("<CustomerQueryRq><FullName>" + CustomerName(pick(random)) + "</FullName></CustomerQueryRq>\r\n"));
        if (answer.find("statusCode=\"0\"") == std::string::npos) state.SkipWithError("customer not found");
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_CustomerAddRq)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CustomerQueryRqByFullName)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
