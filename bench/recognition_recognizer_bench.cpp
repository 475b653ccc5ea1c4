// Loading the lexicon and recognising captured text over it, as the program does: the
// service's start-up load (read, verify, decode, index; at most 100 ms, and at most 60 MB
// resident afterwards), then one call of the service with the settings' options per capture.
// The app shell cuts captures to 200 characters, and a 200-character capture has to be
// recognised in at most 50 µs (median); the short text is a typical selection, the long one
// shows how recognition grows with the input.
//
// The lexicon is the bundled one of this build, or the lexicon.json named by
// NEREVO_BENCH_LEXICON.

#include "RecognitionBench.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace nerevo;

namespace {

// Market commentary as people select it: names, nicknames and codes of all markets, full-width
// punctuation, numbers, dates and plain words.
// 20 units.
constexpr std::u16string_view kShort = u"贵州茅台今天涨了3%，腾讯控股也跟着走强";

constexpr std::u16string_view kParagraphs[] = {
    u"今天A股三大指数集体收涨，贵州茅台（600519）盘中创出新高，白酒板块整体走强；"
    u"宁德时代、比亚迪等新能源龙头震荡，北向资金净流入超过50亿元。港股方面，腾讯控股"
    u"与美团双双上涨，小米集团午后拉升。美股昨夜 AAPL 和 NVDA 收涨，特斯拉盘后公布财报，"
    u"市场关注其毛利率变化。分析人士认为，2026年下半年消费复苏仍需观察，建议关注业绩确定性较高的个"
    u"股。",
    u"招商银行发布年报，营收与净利双增长，平安银行和兴业银行的股价随之走高。"
    u"券商板块午后异动，中信证券一度涨停；沪深300ETF 510300 成交放量，创业板指收涨1.2%。"
    u"有投资者表示，已在低位加仓中国平安，并继续持有长江电力和中国神华。",
    u"海外市场方面，微软、谷歌和亚马逊的云业务增速放缓，英伟达的数据中心收入再创新高；"
    u"港股的阿里巴巴、京东集团和网易表现分化，恒生科技指数小幅收跌。"
    u"国内方面，中芯国际和北方华创受益于国产替代，半导体设备订单饱满。",
};

std::u16string textOf(std::size_t units) {
    if (units <= kShort.size()) {
        return std::u16string(kShort);
    }
    std::u16string text;
    for (std::size_t i = 0; text.size() < units; ++i) {
        text.append(kParagraphs[i % std::size(kParagraphs)]);
    }
    text.resize(units);
    // Never end inside a surrogate pair: the text is Chinese, so this is only a safeguard.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        text.pop_back();
    }
    return text;
}

// The start-up load through the service, repeated; what stays resident is measured after the
// last one, before any recognition.
void loadLexicon(benchmark::State& state) {
    RecognitionService recognition(bench::benchEnvironment());
    for (auto _ : state) {
        recognition.reload();
    }
    if (recognition.loadProblem()) {
        state.SkipWithError(recognition.loadProblem()->c_str());
        return;
    }
    state.counters["load_ms"] = recognition.loadMilliseconds();
    state.counters["entries"] = static_cast<double>(recognition.lexiconEntryCount().value_or(0));
    state.counters["rss_MB"] = bench::residentMegabytes();
    state.counters["heap_MB"] = static_cast<double>(mallinfo2().uordblks) / 1048576.0;
}

RecognitionService& service() {
    static RecognitionService recognition(bench::benchEnvironment());
    recognition.ensureLoaded();
    return recognition;
}

void measure(benchmark::State& state, const std::u16string& text) {
    RecognitionService& recognition = service();
    if (recognition.loadProblem()) {
        state.SkipWithError(recognition.loadProblem()->c_str());
        return;
    }
    const RecognizerOptions options = RecognizerOptions::defaultOptions();
    std::size_t hits = 0;
    for (auto _ : state) {
        const std::vector<StockHit> found = recognition.recognize(text, options);
        hits = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["entries"] = static_cast<double>(recognition.lexiconEntryCount().value_or(0));
    state.SetLabel(std::to_string(text.size()) + " units");
}

void recognize(benchmark::State& state) {
    measure(state, textOf(static_cast<std::size_t>(state.range(0))));
}

// Every code pattern has work to do.
void recognizeCodeDense(benchmark::State& state) {
    measure(state, std::u16string(bench::kCodeDenseSample));
}

} // namespace

BENCHMARK(loadLexicon)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(recognize)
    ->Arg(20)
    ->Arg(200)
    ->Arg(4000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(recognizeCodeDense)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
