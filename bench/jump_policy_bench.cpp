// The jump policy's work that touches storage: recording a finished jump in the history (load,
// change, save of the whole list) in memory and through the preferences file, and the scan of
// the application folders for market applications.

#include "jump/JumpHistory.h"
#include "jump/MarketAppScanner.h"
#include "platform/fake/FakePlatform.h"

#include <fstream>

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

// Fills the history with n entries, then records one jump per iteration.
void recordInto(benchmark::State& state, platform::Preferences& defaults) {
    JumpHistoryStore store(defaults, platform::systemClock(), [](const LogRecord&) {});
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        store.record(
            StockEntry(std::to_string(600000 + i), "贵州茅台", QuoteMarket::sh, SecurityKind::a),
            "同花顺", JumpPreference::auto_, true, n);
    }
    int next = 0;
    for (auto _ : state) {
        const auto list = store.record(StockEntry(std::to_string(300000 + next++ % n), "宁德时代",
                                                  QuoteMarket::sz, SecurityKind::a),
                                       "同花顺", JumpPreference::auto_, true, n);
        benchmark::DoNotOptimize(list.data());
    }
}

void BM_HistoryRecordInMemory(benchmark::State& state) {
    platform::fake::MemoryPreferences defaults;
    recordInto(state, defaults);
}
BENCHMARK(BM_HistoryRecordInMemory)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_HistoryRecordToFile(benchmark::State& state) {
    platform::fake::TemporaryDirectory folder;
    const auto defaults = platform::Preferences::openFile(folder.path() / "defaults.json");
    recordInto(state, *defaults);
}
BENCHMARK(BM_HistoryRecordToFile)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A user folder and a system folder of n entries each, a tenth of them in vendor sub-folders.
void BM_ScanApplicationFolders(benchmark::State& state) {
    platform::fake::TemporaryDirectory root;
    const std::vector<std::filesystem::path> folders{root.path() / "user", root.path() / "system"};
    for (const auto& folder : folders) {
        std::filesystem::create_directories(folder / "vendor");
        for (int i = 0; i < state.range(0); ++i) {
            const auto file =
                (i % 10 ? folder : folder / "vendor") / ("app" + std::to_string(i) + ".desktop");
            std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=App " << i
                                << "\nName[zh_CN]=应用" << i << "\nExec=app" << i
                                << "\nCategories=Utility;\n";
        }
    }
    for (auto _ : state) {
        const auto apps = MarketAppScanner::scan(folders, "zh_CN.UTF-8", [](const LogRecord&) {});
        benchmark::DoNotOptimize(MarketAppScanner::candidates(apps, {}, {}, "zh_CN.UTF-8").size());
    }
}
BENCHMARK(BM_ScanApplicationFolders)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
