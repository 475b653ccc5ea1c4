// Prints what recognition finds, one JSON line per input line, so that a list of real texts can
// be checked by eye or compared between two builds:
//
//   recognition_harness [FILE]        (standard input without FILE)
//
// Each line gives {"text", "hits": [{"code", "market", "name", "matchKind", "position"}]},
// hits in ranked order, from the recognition service over the bundled lexicon (or the one
// named by NEREVO_BENCH_LEXICON) with the default options. The load is reported on standard
// error.

#include "RecognitionBench.h"

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

using namespace nerevo;

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: recognition_harness [FILE]\n";
        return 2;
    }
    std::ifstream file;
    if (argc == 2) {
        file.open(argv[1]);
        if (!file) {
            std::cerr << "cannot read " << argv[1] << "\n";
            return 1;
        }
    }
    std::istream& in = argc == 2 ? file : std::cin;

    RecognitionService service(bench::benchEnvironment());
    service.ensureLoaded();
    if (service.loadProblem()) {
        std::cerr << *service.loadProblem() << "\n";
        return 1;
    }
    std::cerr << service.lexiconPath() << ": version " << service.version() << ", "
              << service.lexiconEntryCount().value_or(0) << " entries, loaded in "
              << service.loadMilliseconds() << " ms\n";

    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        nlohmann::ordered_json hits = nlohmann::ordered_json::array();
        for (const StockHit& hit : service.recognize(line, RecognizerOptions::defaultOptions())) {
            hits.push_back({{"code", hit.entry.code},
                            {"market", toRaw(hit.entry.market)},
                            {"name", hit.entry.name},
                            {"matchKind", toRaw(hit.matchKind)},
                            {"position", hit.position}});
        }
        const nlohmann::ordered_json out = {{"text", line}, {"hits", std::move(hits)}};
        std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
    return 0;
}
