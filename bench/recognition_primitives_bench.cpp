// Normalising and scanning captured text: what every recognition does before the lexicon is
// consulted. The app shell cuts captures to 200 characters; the long text shows how both steps
// grow with the input.

#include "RecognitionBench.h"
#include "recognition/CodeScan.h"
#include "recognition/TextNormalizer.h"

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

constexpr std::u16string_view kSample = bench::kCodeDenseSample;

std::u16string repeated(std::size_t units) {
    std::u16string text;
    while (text.size() < units) {
        text.append(kSample);
    }
    text.resize(units);
    return text;
}

void normalizeAndScan(benchmark::State& state) {
    const std::u16string text = repeated(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const std::u16string normalized = TextNormalizer::normalize(text);
        benchmark::DoNotOptimize(CodeScan::scan(normalized, CodeScan::looksLikeCodeText(text)));
    }
    state.SetLabel(std::to_string(text.size()) + " units");
}

void normalizeOnly(benchmark::State& state) {
    const std::u16string text = repeated(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextNormalizer::normalize(text));
    }
}

void scanOnly(benchmark::State& state) {
    const std::u16string normalized =
        TextNormalizer::normalize(repeated(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CodeScan::scan(normalized, false));
    }
}

} // namespace

BENCHMARK(normalizeAndScan)->Arg(200)->Arg(4000)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(normalizeOnly)->Arg(200)->Arg(4000)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(scanOnly)->Arg(200)->Arg(4000)->Repetitions(9)->ReportAggregatesOnly(true);
