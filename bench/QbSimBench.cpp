// In-process speed of the QuickBooks stand-in: CustomerAddRq and
// CustomerQueryRq by FullName against company files of 1,000, 10,000 and
// 100,000 customers. Every request is a committed transaction on disk, so
// requests per second are counted in wall-clock time.
//
// The searches (NameFilter StartsWith and Contains, the first iterator page,
// paging through every customer) are measured on 100,000 customers with the
// same search on 1,000 customers as the reference, interleaved in one run:
// each prints both medians and their ratio (large / small; for paging, per
// customer, so 1 means linear). All 100,000 customers in one reply are
// timed whole.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// Every one of 100,000 customers in one reply, as the stand-in builds it.
void BM_AllCustomersInOneReply(benchmark::State& state) {
    Session session(100000);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string answer = session.processor.ProcessRequest(
            session.ticket, Envelope("<CustomerQueryRq requestID=\"1\"></CustomerQueryRq>\r\n"));
        if (answer.find("statusCode=\"0\"") == std::string::npos) state.SkipWithError("no customer list");
        bytes = answer.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}

std::string AttributeOf(const std::string& xml, const std::string& name) {
    const size_t at = xml.find(" " + name + "=\"");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 3;
    return xml.substr(start, xml.find('"', start) - start);
}

double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

constexpr int64_t kSmall = 1000;
constexpr int64_t kLarge = 100000;

// Runs `search` on the small and the large company file in turn, every
// iteration, and reports the large one's time with both medians and their
// ratio. `search` answers how many customers it went through (for `perItem`
// ratios, which divide each time by it).
void SmallBesideLarge(benchmark::State& state,
                      const std::function<int64_t(Session&, int64_t customers, std::mt19937_64&)>& search,
                      bool perItem = false) {
    Session small(kSmall);
    Session large(kLarge);
    std::mt19937_64 random(42);
    std::vector<double> smallTimes, largeTimes;
    auto timed = [&](Session& session, int64_t customers, std::vector<double>& times) {
        const auto start = std::chrono::steady_clock::now();
        const int64_t items = search(session, customers, random);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (items <= 0) state.SkipWithError("the search found nothing");
        times.push_back(perItem ? seconds / static_cast<double>(std::max<int64_t>(items, 1)) : seconds);
        return seconds;
    };
    for (auto _ : state) {
        timed(small, kSmall, smallTimes);
        state.SetIterationTime(timed(large, kLarge, largeTimes));
    }
    const double smallMedian = Median(smallTimes), largeMedian = Median(largeTimes);
    state.counters["small_us"] = smallMedian * 1e6;
    state.counters["large_us"] = largeMedian * 1e6;
    state.counters["ratio"] = smallMedian > 0 ? largeMedian / smallMedian : 0;
}

std::string Query(Session& session, const std::string& message) {
    return session.processor.ProcessRequest(session.ticket, Envelope(message));
}

int64_t CountOf(const std::string& answer) {
    int64_t count = 0;
    for (size_t at = answer.find("<CustomerRet>"); at != std::string::npos; at = answer.find("<CustomerRet>", at + 1))
        ++count;
    return count;
}

// StartsWith a random customer's name without its last digit: ten matches
// at either size.
void BM_NameFilterStartsWith(benchmark::State& state) {
    SmallBesideLarge(state, [](Session& session, int64_t customers, std::mt19937_64& random) {
        const std::string name = CustomerName(std::uniform_int_distribution<int64_t>(0, customers - 1)(random));
        return CountOf(Query(session, "<CustomerQueryRq><NameFilter><MatchCriterion>StartsWith</MatchCriterion><Name>" +
                                          name.substr(0, name.size() - 1) + "</Name></NameFilter></CustomerQueryRq>"));
    });
}

// Contains three digits: one match in a thousand customers.
void BM_NameFilterContains(benchmark::State& state) {
    SmallBesideLarge(state, [](Session& session, int64_t, std::mt19937_64& random) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(random() % 1000));
        return CountOf(Query(session, std::string("<CustomerQueryRq><NameFilter><MatchCriterion>Contains</MatchCriterion>"
                                                  "<Name>") + digits + "</Name></NameFilter></CustomerQueryRq>"));
    });
}

// An iterator's first page of 100, then Stop.
void BM_FirstIteratorPage(benchmark::State& state) {
    SmallBesideLarge(state, [](Session& session, int64_t, std::mt19937_64&) {
        const std::string first =
            Query(session, "<CustomerQueryRq iterator=\"Start\"><MaxReturned>100</MaxReturned></CustomerQueryRq>");
        const std::string id = AttributeOf(first, "iteratorID");
        Query(session, "<CustomerQueryRq iterator=\"Stop\" iteratorID=\"" + id + "\" />");
        return CountOf(first);
    });
}

// Every customer through an iterator in pages of 500; time per customer.
void BM_IteratorPagingPerCustomer(benchmark::State& state) {
    SmallBesideLarge(
        state,
        [](Session& session, int64_t, std::mt19937_64&) {
            std::string page =
                Query(session, "<CustomerQueryRq iterator=\"Start\"><MaxReturned>500</MaxReturned></CustomerQueryRq>");
            const std::string id = AttributeOf(page, "iteratorID");
            int64_t seen = CountOf(page);
            while (AttributeOf(page, "iteratorRemainingCount") != "0") {
                page = Query(session, "<CustomerQueryRq iterator=\"Continue\" iteratorID=\"" + id + "\" />");
                seen += CountOf(page);
            }
            return seen;
        },
        true);
}

}  // namespace

BENCHMARK(BM_NameFilterStartsWith)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_NameFilterContains)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_FirstIteratorPage)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_IteratorPagingPerCustomer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CustomerAddRq)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CustomerQueryRqByFullName)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AllCustomersInOneReply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
