// The disk side of a lexicon download: installing a verified pair (two flushed files, the link
// switch and the sweep of the previous generation) and loading it back through the link.

#include "RecognitionBench.h"
#include "maintenance/LexiconUpdater.h"
#include "platform/fake/FakePlatform.h"

#include <fstream>
#include <sstream>

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

struct Pair {
    std::string lexicon = bytesOf(bench::benchLexiconPath());
    std::string signature = bytesOf(bench::benchLexiconPath().string() + ".sig");
};

} // namespace

static void BM_InstallPair(benchmark::State& state) {
    const Pair pair;
    platform::fake::TemporaryDirectory folder;
    for (auto _ : state) {
        auto result = LexiconUpdater::install(folder.path(), pair.lexicon, pair.signature);
        if (!std::holds_alternative<std::filesystem::path>(result)) {
            state.SkipWithError(std::get<LexiconUpdateError>(result).description().c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(pair.lexicon.size()));
}
BENCHMARK(BM_InstallPair)->Unit(benchmark::kMillisecond);

static void BM_VerifyInstalledPair(benchmark::State& state) {
    const Pair pair;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LexiconSignature::verify(pair.lexicon, pair.signature));
    }
}
BENCHMARK(BM_VerifyInstalledPair)->Unit(benchmark::kMillisecond);

// Read, verify, decode and index the installed candidate, through its folder.
static void BM_LoadInstalledLexicon(benchmark::State& state) {
    const Pair pair;
    platform::fake::TemporaryDirectory folder;
    LexiconUpdater::install(folder.path(), pair.lexicon, pair.signature);
    RecognitionService::Environment environment;
    environment.installedLexicon = RecognitionService::installedLexiconIn(folder.path());
    environment.keys = LexiconSignature::builtInKeys();
    RecognitionService service(environment);
    for (auto _ : state) {
        service.reload();
        if (service.lexiconPath() != environment.installedLexicon.string()) {
            state.SkipWithError("the installed lexicon did not load");
            break;
        }
    }
    state.counters["entries"] = static_cast<double>(service.lexiconEntryCount().value_or(0));
}
BENCHMARK(BM_LoadInstalledLexicon)->Unit(benchmark::kMillisecond);
