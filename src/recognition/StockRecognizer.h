#pragma once

// Turns one captured text into the ranked list of securities it names: explicit codes first,
// then names, aliases and nicknames from the lexicon, then pinyin initials, every security at
// most once. Most of the work is refusing: ordinary words that equal a short name, quantities,
// program text and brand names must not become hits, so each kind of evidence passes gates
// that ask for nearby stock vocabulary where the evidence alone is weak.
//
// A recogniser is immutable and shares its lexicon; recognise on any thread. Positions are
// UTF-16 units of the normalised text (code and pinyin hits) or of its compacted form (name
// hits, see compactCJKSpaces).

#include "recognition/StockLexicon.h"
#include "recognition/StockModel.h"

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

class StockRecognizer {
public:
    // Distance in UTF-16 units on either side of a span within which a context word counts.
    static constexpr std::size_t contextRadius = 20;
    // From this normalised length on, hits are ranked by how often their text occurs.
    static constexpr std::size_t mentionCountMinLength = 121;

    explicit StockRecognizer(std::shared_ptr<const StockLexicon> lexicon,
                             RecognizerOptions options = RecognizerOptions::defaultOptions());

    const std::shared_ptr<const StockLexicon>& lexicon() const { return lexicon_; }
    const RecognizerOptions& options() const { return options_; }

    // The ranked hits; empty when nothing is recognised. Never fails, never truncates.
    std::vector<StockHit> recognize(std::u16string_view text) const;
    std::vector<StockHit> recognize(std::string_view text) const;

    // Whether a selection in which nothing was recognised still looks like someone asking for
    // a stock name or code (then it counts as a miss).
    static bool looksLikeStockQuery(std::u16string_view text);
    static bool looksLikeStockQuery(std::string_view text);

    // The text without the spaces that stand between two CJK ideographs (贵州 茅台 →
    // 贵州茅台; 茅台 600519 keeps its space).
    static std::u16string compactCJKSpaces(std::u16string_view text);
    // Whether a word of the list occurs, ignoring case, within contextRadius units of the span
    // [start, start + length); the window includes the span.
    static bool hasContextWord(std::u16string_view text, std::size_t start, std::size_t length,
                               std::span<const std::u16string_view> words);
    // Whether the name occurs at least twice in the text, ignoring case.
    static bool isRepeatedMention(std::u16string_view text, std::u16string_view name);
    // Whether a candidate is written in Latin letters (digits, spaces and & ' , - . / allowed,
    // at least one letter).
    static bool isLatinName(std::u16string_view candidate);
    // Whether the span has no ASCII letter or digit right before or right after it.
    static bool hasLatinBoundaries(std::u16string_view text, std::size_t start, std::size_t length);

private:
    struct Work;

    void recognizeCodes(std::u16string_view text, bool excludeUSTickers, Work& work) const;
    // Whether a scanned code is an index code in a text that speaks of that index.
    bool namesIndex(std::u16string_view text, const CodeMatch& match, Work& work) const;
    void recognizeNames(std::u16string_view normalized, Work& work) const;
    // Which listings of an accepted name the text supports: those of the code written right
    // after the name, else those the code pass saw, else the one of the code pass's kind, else
    // those of the one market the text speaks of, else all: `listings` itself or a list of the
    // work. `writtenCode` is empty when no code follows the name.
    StockLexicon::Entries chooseListings(StockLexicon::Entries listings,
                                         std::string_view writtenCode,
                                         std::u16string_view normalized, Work& work) const;
    void recognizePinyin(std::u16string_view text, Work& work) const;
    std::vector<StockHit> rankHits(std::u16string_view normalized, Work& work) const;

    std::shared_ptr<const StockLexicon> lexicon_;
    RecognizerOptions options_;
};

} // namespace nerevo
