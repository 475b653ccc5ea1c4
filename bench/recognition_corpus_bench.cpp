// How well recognition reads the corpus of tests/data/recognition/corpus.tsv (or the file named
// by NEREVO_CORPUS): every text goes through the recognition service over the bench lexicon with
// the default options, and the listings it reports are compared with those the corpus expects.
// Precision is the share of reported listings that were expected, recall the share of expected
// listings that were reported, both over all texts. Standard error lists the figures per group
// and every text whose listings differ; the benchmark itself times one pass over the corpus.

#include "RecognitionBench.h"
#include "support/RecognitionCorpus.h"

#include <cstdio>
#include <map>

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

std::filesystem::path corpusPath() {
    const char* path = std::getenv("NEREVO_CORPUS");
    return path && *path ? std::filesystem::path(path) : std::filesystem::path(NEREVO_CORPUS_PATH);
}

struct Tally {
    std::size_t reported = 0;
    std::size_t expected = 0;
    std::size_t right = 0;
    std::size_t texts = 0;
    std::size_t exact = 0;

    double precision() const {
        return reported == 0 ? 1.0 : static_cast<double>(right) / static_cast<double>(reported);
    }
    double recall() const {
        return expected == 0 ? 1.0 : static_cast<double>(right) / static_cast<double>(expected);
    }
};

std::string joined(const std::set<std::string>& listings) {
    std::string out;
    for (const std::string& listing : listings) {
        out += (out.empty() ? "" : " ") + listing;
    }
    return out.empty() ? "-" : out;
}

// Compares every text once, reports to standard error and returns the totals.
Tally evaluate(RecognitionService& service, const std::vector<test::CorpusText>& corpus) {
    Tally total;
    std::map<std::string, Tally> groups;
    std::string differences;
    for (const test::CorpusText& text : corpus) {
        std::set<std::string> reported;
        for (const StockHit& hit :
             service.recognize(text.text, RecognizerOptions::defaultOptions())) {
            reported.insert(test::listingOf(hit));
        }
        std::size_t right = 0;
        for (const std::string& listing : reported) {
            right += text.expected.contains(listing) ? 1 : 0;
        }
        for (Tally* tally : {&total, &groups[text.group]}) {
            tally->reported += reported.size();
            tally->expected += text.expected.size();
            tally->right += right;
            tally->texts += 1;
            tally->exact += reported == text.expected ? 1 : 0;
        }
        if (reported != text.expected) {
            differences += "  [" + text.group + "] " + text.text + "\n    expected " +
                           joined(text.expected) + ", got " + joined(reported) + "\n";
        }
    }
    std::fprintf(stderr, "%-14s %6s %6s %9s %7s\n", "group", "texts", "exact", "precision",
                 "recall");
    groups.emplace("(all)", total);
    for (const auto& [name, tally] : groups) {
        std::fprintf(stderr, "%-14s %6zu %6zu %9.3f %7.3f\n", name.c_str(), tally.texts,
                     tally.exact, tally.precision(), tally.recall());
    }
    std::fprintf(stderr, "texts whose listings differ:\n%s", differences.c_str());
    return total;
}

void recognizeCorpus(benchmark::State& state) {
    const std::vector<test::CorpusText> corpus = test::readCorpus(corpusPath());
    if (corpus.empty()) {
        state.SkipWithError(("no corpus at " + corpusPath().string()).c_str());
        return;
    }
    RecognitionService service(bench::benchEnvironment());
    service.ensureLoaded();
    if (service.loadProblem()) {
        state.SkipWithError(service.loadProblem()->c_str());
        return;
    }
    static const Tally tally = evaluate(service, corpus);
    const RecognizerOptions options = RecognizerOptions::defaultOptions();
    for (auto _ : state) {
        for (const test::CorpusText& text : corpus) {
            benchmark::DoNotOptimize(service.recognize(text.text, options));
        }
    }
    state.counters["texts"] = static_cast<double>(tally.texts);
    state.counters["exact"] = static_cast<double>(tally.exact);
    state.counters["precision"] = tally.precision();
    state.counters["recall"] = tally.recall();
    state.counters["entries"] = static_cast<double>(service.lexiconEntryCount().value_or(0));
}

} // namespace

BENCHMARK(recognizeCorpus)->Unit(benchmark::kMillisecond);
