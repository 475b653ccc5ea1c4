// Normalising and scanning captured text: what every recognition does before the lexicon is
// consulted. The app shell cuts captures to 200 characters; the long text shows how both steps
// grow with the input.

#include "recognition/CodeScan.h"
#include "recognition/TextNormalizer.h"

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

// About 200 UTF-16 units of what people select: names in both scripts, codes with and without
// tags, full-width digits, tickers, dates, amounts and punctuation of both widths.
constexpr std::u16string_view kSample =
    u"贵州茅台（600519.SH）今天大涨5%，收盘价1688.00元；騰訊控股 HK00700 与 00700.HK 同列。"
    u"宁德时代 300750、比亚迪 002594 走势分化，AAPL、TSLA 和 NVDA 盘后上涨。"
    u"２０２６年９月１１日 第3页：中國平安，《招商银行》「600036」sz000001 平安银行 "
    u"Tesla 与 Apple 财报后 BRK.B 持平，沪深300ETF 510300 放量。";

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
