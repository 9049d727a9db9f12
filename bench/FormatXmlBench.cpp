// Lays out qbXML responses of 1 MB, 10 MB and 50 MB with FormatXML, beside
// a plain copy of the input into a buffer of the layout's size. The time per
// byte should stay flat as the size grows: the layout is linear in its input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/XmlLayout.h"
#include "platform/EventLoop.h"

namespace {

// A customer query response of about `bytes` bytes, one element per line
// with CR LF, as QuickBooks writes it.
std::string Response(size_t bytes) {
    std::string text =
        "<?xml version=\"1.0\" ?>\r\n<QBXML>\r\n<QBXMLMsgsRs>\r\n"
        "<CustomerQueryRs requestID=\"1\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\r\n";
    for (int n = 1; text.size() < bytes; ++n) {
        const std::string id = std::to_string(80000000 + n);
        text += "<CustomerRet>\r\n<ListID>" + id + "-1197303312</ListID>\r\n<TimeCreated>2007-12-10T10:35:12-08:00"
                "</TimeCreated>\r\n<EditSequence>1197303312</EditSequence>\r\n<Name>Customer " + id +
                "</Name>\r\n<IsActive>true</IsActive>\r\n<BillAddress>\r\n<Addr1>1 Main Street</Addr1>\r\n"
                "<City>Springfield</City>\r\n</BillAddress>\r\n<Balance>125.00</Balance>\r\n</CustomerRet>\r\n";
    }
    return text + "</CustomerQueryRs>\r\n</QBXMLMsgsRs>\r\n</QBXML>\r\n";
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The layout beside the least any layout costs: copying the input into a
// fresh buffer of the layout's size (the same page faults, no decisions),
// timed in turn in every iteration.
void BM_FormatXML(benchmark::State& state) {
    const std::string response = Response(static_cast<size_t>(state.range(0)) << 20);
    tarn::EventLoop loop;
    tarn::XmlLayout layout(loop);
    std::vector<double> ours, copies;
    std::string text;
    for (auto _ : state) {
        // The copy of the input is made outside the timed part: a fresh
        // string of 50 MB costs page faults that are not the layout's.
        text = response;
        auto start = std::chrono::steady_clock::now();
        layout.FormatXML(text);
        ours.push_back(Seconds(std::chrono::steady_clock::now() - start));
        state.SetIterationTime(ours.back());
        const size_t laidOut = text.size();
        benchmark::DoNotOptimize(text);
        start = std::chrono::steady_clock::now();
        std::string copy;
        copy.resize(laidOut);
        std::memcpy(copy.data(), response.data(), response.size());
        benchmark::DoNotOptimize(copy);
        copies.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    const double megabytes = static_cast<double>(response.size()) / 1e6;
    state.counters["gateway_MBps"] = megabytes / Median(ours);
    state.counters["reference_MBps"] = megabytes / Median(copies);
    state.counters["ratio"] = Median(copies) / Median(ours);
}

BENCHMARK(BM_FormatXML)->Arg(1)->Arg(10)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
