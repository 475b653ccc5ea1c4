#pragma once

// The recognition corpus (tests/data/recognition/corpus.tsv): texts written for it, each with
// the securities a reader takes it to name. One text per line: group, expected listings as
// MARKET:CODE separated by spaces (empty for none), the text; lines starting with # are notes.

#include "recognition/StockModel.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace nerevo::test {

struct CorpusText {
    std::string group;
    std::set<std::string> expected;
    std::string text;
};

// "SH:600519", the form the corpus writes a listing in.
inline std::string listingOf(const StockHit& hit) {
    std::string market(toRaw(hit.entry->market));
    std::transform(market.begin(), market.end(), market.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return market + ":" + hit.entry->code;
}

// Empty when the file cannot be read; a malformed line is skipped.
inline std::vector<CorpusText> readCorpus(const std::filesystem::path& path) {
    std::vector<CorpusText> texts;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t first = line.find('\t');
        const std::size_t second =
            first == std::string::npos ? std::string::npos : line.find('\t', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        CorpusText text{line.substr(0, first), {}, line.substr(second + 1)};
        std::istringstream listings(line.substr(first + 1, second - first - 1));
        for (std::string listing; listings >> listing;) {
            text.expected.insert(listing);
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

} // namespace nerevo::test
