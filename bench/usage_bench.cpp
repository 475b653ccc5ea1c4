#include "core/HotkeyBinding.h"
#include "core/UsageStats.h"
#include "platform/fake/FakePlatform.h"

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

// A store holding the full 61 days of history, as after two months of use.
void fillSixtyDays(platform::fake::MemoryPreferences& defaults) {
    std::string json = "{";
    const auto now = platform::systemClock().now();
    for (int d = 0; d <= 60; ++d) {
        if (d > 0) {
            json += ',';
        }
        json += '"' + UsageStats::dayKey(now - std::chrono::hours(24 * d)) +
                "\":{\"detections\":120,\"jumps\":40,\"misses\":7,\"failures\":1}";
    }
    json += '}';
    defaults.setData(UsageStats::kDefaultsKey, json);
}

} // namespace

// What the app shell pays for every capture it counts.
static void BM_UsageRecordWithSixtyDays(benchmark::State& state) {
    platform::fake::MemoryPreferences defaults;
    UsageStats stats(defaults);
    fillSixtyDays(defaults);
    for (auto _ : state) {
        stats.recordDetection();
    }
}
BENCHMARK(BM_UsageRecordWithSixtyDays);

static void BM_UsageWeekSummary(benchmark::State& state) {
    platform::fake::MemoryPreferences defaults;
    UsageStats stats(defaults);
    fillSixtyDays(defaults);
    for (auto _ : state) {
        benchmark::DoNotOptimize(stats.weekSummary());
    }
}
BENCHMARK(BM_UsageWeekSummary);

static void BM_HotkeyParse(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(HotkeyBinding::parse(" ctrl + alt + shift + F12 "));
    }
}
BENCHMARK(BM_HotkeyParse);
