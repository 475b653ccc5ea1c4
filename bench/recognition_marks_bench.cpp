/*
 * Times sorting five hits against 200 marks and adding a mark to a list of that size. Marks and
 * hits are built before the timed loop, so only the FalsePositiveBlocklist call is measured.
 */
#include "recognition/FalsePositiveBlocklist.h"

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

std::vector<FalsePositiveMark> fullMarks() {
    std::vector<FalsePositiveMark> marks;
    for (int i = 0; i < 200; ++i) {
        marks.push_back({"平安" + std::to_string(i), std::to_string(100000 + i), "中国平安",
                         FalsePositiveScope::pattern, "中中", "$"});
    }
    return marks;
}

// With i from 0 to 4 the codes run from 600000 to 600004, while the marks carry 100000 to 100199
// and other texts. No hit therefore shares its code or text with a mark; only the right context is
// the same.
StockHit someHit(int i) {
    StockHit hit;
    hit.entry = StockEntry(std::to_string(600000 + i), "某股份", QuoteMarket::sh, SecurityKind::a);
    hit.matchedText = "某股份";
    hit.leftContext = "^";
    hit.rightContext = "中中";
    return hit;
}

} // namespace

// What every capture pays while the not-this-one option is on: five hits against a full list.
static void BM_MarksPartitionFiveHitsFullList(benchmark::State& state) {
    const std::vector<FalsePositiveMark> marks = fullMarks();
    std::vector<StockHit> hits;
    for (int i = 0; i < 5; ++i) {
        hits.push_back(someHit(i));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(FalsePositiveBlocklist::partition(hits, marks));
    }
}
BENCHMARK(BM_MarksPartitionFiveHitsFullList);

static void BM_MarksAddToFullList(benchmark::State& state) {
    const std::vector<FalsePositiveMark> marks = fullMarks();
    const StockHit hit = someHit(7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(FalsePositiveBlocklist::addMark(marks, hit));
    }
}
BENCHMARK(BM_MarksAddToFullList);
