// Loading the stock lexicon as the program does at start-up: read the file, verify its
// signature, decode it and build the index. The whole load has to fit in 100 ms, and the
// process should stay under 60 MB resident afterwards.
//
// The lexicon is the bundled one of this build, or the file named by NEREVO_BENCH_LEXICON
// (for example one built from a fuller list with nerevo-lexicon build and sign).

#include "RecognitionBench.h"
#include "platform/Files.h"
#include "recognition/LexiconDocument.h"
#include "recognition/LexiconSignature.h"
#include "recognition/StockLexicon.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

using namespace nerevo;

namespace {

// As the service reads a lexicon: with room for the parser's read-ahead.
std::string readOrEmpty(const std::filesystem::path& path) {
    std::error_code ec;
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(path, ec);
    if (!file) {
        return "";
    }
    return file->read(32u * 1024 * 1024, ec, kLexiconReadAhead).value_or("");
}

struct Files {
    std::string lexicon;
    std::string signature; // empty: unsigned
};

const Files& files() {
    static const Files loaded = [] {
        std::filesystem::path sig = bench::benchLexiconPath();
        sig += ".sig";
        Files out{readOrEmpty(bench::benchLexiconPath()), readOrEmpty(sig)};
        if (out.lexicon.empty()) {
            std::fprintf(stderr, "cannot read %s\n", bench::benchLexiconPath().c_str());
            std::exit(1);
        }
        return out;
    }();
    return loaded;
}

// Bytes handed out by malloc and not yet freed.
double heapInUseMegabytes() {
    return static_cast<double>(mallinfo2().uordblks) / 1048576.0;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

LexiconDocument decode(const std::string& bytes) {
    LexiconDecodeResult result = decodeLexiconDocument(bytes, bytes.capacity() - bytes.size());
    if (std::holds_alternative<LexiconDecodeError>(result)) {
        std::fprintf(stderr, "%s\n", std::get<LexiconDecodeError>(result).message.c_str());
        std::exit(1);
    }
    return std::get<LexiconDocument>(std::move(result));
}

std::shared_ptr<const StockLexicon> index(LexiconDocument document) {
    StockLexiconResult result = StockLexicon::build(std::move(document));
    if (std::holds_alternative<LexiconError>(result)) {
        std::fprintf(stderr, "%s\n", std::get<LexiconError>(result).description().c_str());
        std::exit(1);
    }
    return std::get<std::shared_ptr<const StockLexicon>>(result);
}

// Read, verify, decode, index: the start-up load.
void loadLexicon(benchmark::State& state) {
    const double before = bench::residentMegabytes();
    const double heapBefore = heapInUseMegabytes();
    std::shared_ptr<const StockLexicon> lexicon;
    std::size_t nicknames = 0;
    for (auto _ : state) {
        lexicon.reset();
        std::filesystem::path sig = bench::benchLexiconPath();
        sig += ".sig";
        const std::string bytes = readOrEmpty(bench::benchLexiconPath());
        const std::string signature = readOrEmpty(sig);
        if (!signature.empty()) {
            if (const auto problem = LexiconSignature::verify(bytes, signature)) {
                state.SkipWithError(problem->message.c_str());
                return;
            }
        }
        LexiconDocument document = decode(bytes);
        nicknames = document.nicknames ? document.nicknames->size() : 0;
        lexicon = index(std::move(document));
    }
    state.counters["items"] = static_cast<double>(lexicon->totalEntryCount());
    state.counters["nicknames"] = static_cast<double>(nicknames);
    state.counters["nickname_keys"] = static_cast<double>(lexicon->nicknameKeyCount());
    state.counters["file_KB"] = static_cast<double>(files().lexicon.size()) / 1024.0;
    // What the loaded lexicon itself occupies, and the resident size with what malloc keeps.
    state.counters["lexicon_heap_MB"] = heapInUseMegabytes() - heapBefore;
    state.counters["rss_MB"] = bench::residentMegabytes();
    state.counters["rss_growth_MB"] = bench::residentMegabytes() - before;
    state.counters["peak_rss_MB"] = peakMegabytes();
    state.SetLabel(files().signature.empty() ? "unsigned" : "verified");
}

void verifyOnly(benchmark::State& state) {
    if (files().signature.empty()) {
        state.SkipWithError("no signature file");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(LexiconSignature::verify(files().lexicon, files().signature));
    }
}

void decodeOnly(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode(files().lexicon));
    }
}

void indexOnly(benchmark::State& state) {
    const LexiconDocument document = decode(files().lexicon);
    for (auto _ : state) {
        // The load moves the decoded document into the index; copying it is not part of that.
        state.PauseTiming();
        LexiconDocument copy = document;
        state.ResumeTiming();
        benchmark::DoNotOptimize(index(std::move(copy)));
    }
}

// The look-ups of one recognition of a 200-unit text: every window of up to the longest key
// at every position, in the name and nickname maps.
void nameLookups(benchmark::State& state) {
    const auto lexicon = index(decode(files().lexicon));
    const std::u16string text =
        u"今天贵州茅台和宁德时代领涨，腾讯控股、美团、阿里巴巴在港股走强，英伟达盘后大涨，"
        u"招商银行与平安银行的财报都不错，沪深300ETF放量，比亚迪、中芯国际、小米集团表现平稳。"
        u"市场情绪回暖，北向资金净流入，科创板个股普涨，券商板块午后拉升，白酒板块震荡。";
    const std::size_t longest = std::max(lexicon->maxNameLength(), lexicon->maxNicknameLength());
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::size_t p = 0; p < text.size(); ++p) {
            for (std::size_t h = std::min(longest, text.size() - p); h >= 2; --h) {
                const std::u16string_view candidate = std::u16string_view(text).substr(p, h);
                found +=
                    lexicon->entries(candidate).size() + lexicon->nicknameEntries(candidate).size();
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(std::to_string(text.size()) + " units, windows up to " +
                   std::to_string(longest));
}

} // namespace

BENCHMARK(loadLexicon)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(verifyOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(indexOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(nameLookups)->Unit(benchmark::kMicrosecond);
