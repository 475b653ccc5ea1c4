/*
 * Runs one recognition from captured text to ranked hits, and separately judges whether text
 * without hits resembles a query. recognize normalises the text, then passes one Work object
 * through the code, name and pinyin passes to rankHits. The code pass must come first, because its
 * codes and their common kind guide the choice among listings that share a name.
 * looksLikeStockQuery needs no lexicon and only counts character classes.
 */
#include "recognition/StockRecognizer.h"

#include "recognition/CodeScan.h"
#include "recognition/StockRecognizerInternal.h"
#include "recognition/TextNormalizer.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <optional>

namespace nerevo {

// A null lexicon becomes the empty one, since the passes dereference lexicon_ unchecked.
StockRecognizer::StockRecognizer(std::shared_ptr<const StockLexicon> lexicon,
                                 RecognizerOptions options)
    : lexicon_(lexicon ? std::move(lexicon) : StockLexicon::empty())
    , options_(std::move(options)) {}

std::vector<StockHit> StockRecognizer::recognize(std::string_view text) const {
    return recognize(std::u16string_view(utf16::fromUtf8(text)));
}

std::vector<StockHit> StockRecognizer::recognize(std::u16string_view text) const {
    Work work;
    TextNormalizer::normalize(text, work.texts.normalized);
    const std::u16string_view normalized = work.texts.normalized;
    if (normalized.empty()) {
        return {};
    }
    const bool excludeUSTickers = CodeScan::looksLikeCodeText(text);
    work.hits.reserve(16);
    work.seen.reserve(16);
    recognizeCodes(normalized, excludeUSTickers, work);
    // Taken before later passes can extend seen. It joins the codes dropped as too weak, and
    // includes codes whose kind is disabled.
    work.codePassCodes.append(work.seen);
    if (!work.hits.empty()) {
        const SecurityKind first = work.hits.front().securityKind();
        const bool shared =
            std::all_of(work.hits.begin(), work.hits.end(),
                        [&](const Work::Hit& hit) { return hit.securityKind() == first; });
        // 600519 and 000001 as A shares set the kind; adding Hong Kong's 00700 leaves it unset.
        if (shared) {
            work.codePassKind = first;
        }
    }
    if (options_.enableNameMatch) {
        recognizeNames(normalized, work);
    }
    if (options_.enablePinyin) {
        recognizePinyin(normalized, work);
    }
    return rankHits(normalized, work);
}

bool StockRecognizer::looksLikeStockQuery(std::string_view text) {
    return looksLikeStockQuery(std::u16string_view(utf16::fromUtf8(text)));
}

bool StockRecognizer::looksLikeStockQuery(std::u16string_view text) {
    const std::u16string_view trimmed = utf16::trimWhiteSpace(text);
    if (trimmed.empty() || utf16::graphemeCount(trimmed) > 12) {
        return false;
    }
    std::size_t numerals = 0;
    std::size_t letters = 0;
    std::size_t ideographs = 0;
    utf16::Graphemes characters(trimmed);
    while (const auto character = characters.next()) {
        const std::optional<char32_t> scalar = utf16::singleScalar(*character);
        if (!scalar) {
            return false; // a letter with marks, an emoji sequence: not a name or a code
        }
        const char32_t c = *scalar;
        if (utf16::isWhiteSpace(c)) {
            // The ends are trimmed, so this refuses inner spaces.
            return false;
        }
        // 五 is numeric before it is an ideograph.
        if (utf16::hasNumericValue(c)) {
            ++numerals;
        } else if (utf16::isAsciiLetter(c)) {
            ++letters;
        } else if (utf16::isCJKUnified(c)) {
            ++ideographs;
        } else if (c != U'.' && c != U'-' && c != U'*') {
            return false;
        }
    }
    if (ideographs > 0) {
        if (numerals > 0) {
            return false;
        }
        // 贵州茅台 passes with four ideographs, TCL科技 with 3 + 2 = 5 characters; a lone ideograph
        // fails.
        return letters > 0 ? ideographs + letters <= 8 : ideographs >= 2 && ideographs <= 6;
    }
    // Any numeral lifts the letter limit, so SH600519 passes; punctuation alone fails.
    return numerals > 0 || (letters >= 1 && letters <= 6);
}

} // namespace nerevo
