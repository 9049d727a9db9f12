// Appending 10 MB in pieces of 20 to 200 bytes: CStringBuilder beside
// std::string doing the same work.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "util/CStringBuilder.h"

namespace {

constexpr size_t kTotalBytes = 10 * 1024 * 1024;

// Pieces of 20 to 200 bytes that add up to at least kTotalBytes.
const std::vector<std::string>& Pieces() {
    static const std::vector<std::string> pieces = [] {
        std::mt19937 random(2007);
        std::uniform_int_distribution<size_t> length(20, 200);
        std::vector<std::string> made;
        for (size_t total = 0; total < kTotalBytes;) {
            made.emplace_back(length(random), static_cast<char>('a' + made.size() % 26));
            total += made.back().size();
        }
        return made;
    }();
    return pieces;
}

void BM_CStringBuilderAppend(benchmark::State& state) {
    const auto& pieces = Pieces();
    for (auto _ : state) {
        tarn::CStringBuilder builder;
        for (const std::string& piece : pieces) {
            builder.Append(piece);
        }
        benchmark::DoNotOptimize(builder.ToString());
        state.SetBytesProcessed(state.bytes_processed() + builder.Length());
    }
}

void BM_StdStringAppend(benchmark::State& state) {
    const auto& pieces = Pieces();
    for (auto _ : state) {
        std::string text;
        for (const std::string& piece : pieces) {
            text += piece;
        }
        benchmark::DoNotOptimize(std::string(text));
        state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(text.size()));
    }
}

BENCHMARK(BM_CStringBuilderAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStringAppend)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
