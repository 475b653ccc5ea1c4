// The pinyin pass: runs of three to six ASCII letters read as the initials of names.

#include "recognition/RecognitionWordTables.h"
#include "recognition/StockRecognizerInternal.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <bit>

namespace nerevo {

using namespace stock_recognizer;

namespace {

// The first ASCII letter of the text from i on, or its end. Most units of a Chinese text are
// none: eight at a time are passed over where SSE2 allows.
std::size_t nextAsciiLetter(std::u16string_view text, std::size_t i) {
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // A letter of either case is a small letter once bit 5 is set.
        const __m128i small =
            _mm_sub_epi16(_mm_or_si128(v, _mm_set1_epi16(0x20)), _mm_set1_epi16(u'a'));
        const __m128i letter = _mm_cmpeq_epi16(_mm_subs_epu16(small, _mm_set1_epi16(25)), zero);
        if (const int mask = _mm_movemask_epi8(letter); mask != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask))) / 2;
        }
    }
#endif
    while (i < n && !utf16::isAsciiLetter(text[i])) {
        ++i;
    }
    return i;
}

} // namespace

void StockRecognizer::recognizePinyin(std::u16string_view text, Work& work) const {
    const StockLexicon& lexicon = *lexicon_;
    if (lexicon.enabledEntryCount() == 0) {
        return;
    }
    // Tokens are whole runs of three to six ASCII letters.
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        i = nextAsciiLetter(text, i);
        if (i == n) {
            break;
        }
        const std::size_t start = i;
        while (i < n && utf16::isAsciiLetter(text[i])) {
            ++i;
        }
        const std::size_t length = i - start;
        if (length < 3 || length > 6) {
            continue;
        }
        const std::u16string_view token = text.substr(start, length);
        // Inside a longer text only tokens typed in capitals count as initials; a whole
        // selection may be in any case. The cheapest test first.
        if (length != n && !std::all_of(token.begin(), token.end(),
                                        [](char16_t c) { return utf16::isAsciiUpper(c); })) {
            continue;
        }
        if (AcronymBlocklist::contains(token) || StopWords::contains(token) ||
            (CurrencyCodes::contains(token) && followsAmount(text, start))) {
            continue;
        }
        for (const StockEntry* entry : lexicon.pinyinEntries(token)) {
            if (options_.allows(entry->kind) && work.insert(entry->code)) {
                work.addHit(entry, nullptr, MatchKind::pinyin, 0.7, text, token);
            }
        }
    }
}

} // namespace nerevo
