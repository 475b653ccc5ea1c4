#include "appsettings/AppSettingsStore.h"
#include "platform/fake/FakePlatform.h"

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

// A record at its largest in practice: the full 200 not-this-one marks and a few apps.
AppSettings fullRecord() {
    AppSettings settings;
    for (int i = 0; i < 200; ++i) {
        settings.falsePositiveMarks.push_back({"平安" + std::to_string(i),
                                               std::to_string(100000 + i), "中国平安",
                                               FalsePositiveScope::pattern, "中中", "$"});
    }
    for (int i = 0; i < 5; ++i) {
        settings.customApps.push_back(
            {"org.example.app" + std::to_string(i), "行情", "/opt/app", true, false});
        settings.excludedApps.push_back({"org.example.editor" + std::to_string(i), "编辑器"});
    }
    return settings;
}

} // namespace

static void BM_SettingsEncodeFull(benchmark::State& state) {
    const AppSettings settings = fullRecord();
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeAppSettings(settings));
    }
}
BENCHMARK(BM_SettingsEncodeFull);

// Start-up reads the record once.
static void BM_SettingsDecodeFull(benchmark::State& state) {
    const std::string stored = *encodeAppSettings(fullRecord());
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeAppSettings(stored));
    }
}
BENCHMARK(BM_SettingsDecodeFull);

// What one change through the owner costs (in-memory preferences: the file write is not in it).
static void BM_SettingsUpdateFull(benchmark::State& state) {
    platform::fake::MemoryPreferences defaults;
    defaults.setData(AppSettingsStore::kDefaultsKey, *encodeAppSettings(fullRecord()));
    AppSettingsStore store(defaults);
    bool on = false;
    for (auto _ : state) {
        store.update([&](AppSettings& s) { s.showNotThis = (on = !on); });
    }
}
BENCHMARK(BM_SettingsUpdateFull);
