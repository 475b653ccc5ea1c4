#pragma once

// A built-in check of recognition: a small fixed lexicon and 51 cases over the recogniser, the
// code rules and the code scanner, each stating on a concrete input what recognition must do.
// It touches no file, setting or log, so it runs anywhere and gives the same outcome each time.

#include "recognition/StockLexicon.h"
#include "recognition/StockModel.h"

#include <memory>
#include <string>
#include <vector>

namespace nerevo::RecognitionSelfTest {

struct Outcome {
    int passed = 0;
    int total = 0;
    // One text per failed case, in case order.
    std::vector<std::string> failures;

    bool operator==(const Outcome&) const = default;
};

// Runs every case; a correct build passes all 51.
Outcome run();

// The nine-entry lexicon the cases run over, version "test-fixture", 茅台 a (weak) nickname of
// 600519.
std::shared_ptr<const StockLexicon> makeFixtureLexicon();

// "600519/贵州茅台/code" per hit.
std::vector<std::string> describeHits(const std::vector<StockHit>& hits);
// The same joined by ", ".
std::string describeHitsJoined(const std::vector<StockHit>& hits);

} // namespace nerevo::RecognitionSelfTest
