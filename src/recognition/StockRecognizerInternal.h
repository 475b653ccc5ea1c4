#pragma once

// What the recogniser's passes share (StockRecognizer*.cpp): the per-text work, the word and
// code lists it is read with, the small gates every pass asks (inline: the passes' loops call
// them) and the vector intrinsics the passes are written with.

#include "core/WideVectors.h"
#include "recognition/RecognitionWordTables.h"
#include "recognition/StockRecognizer.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(NEREVO_WIDE_VECTORS)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nerevo::stock_recognizer {

// The markets a text can speak of, as its market words tell them.
enum class MarketGroup { hongKong, aShare, us };

// A word list lower-cased once and indexed by first unit: the gates ask for context words
// many times per text.
class WordList {
public:
    // Lists with the bits of their tags (tagsIn tells which lists a text holds words of).
    using Tagged = std::pair<std::span<const std::u16string_view>, std::uint8_t>;

    explicit WordList(std::span<const std::u16string_view> words)
        : WordList({Tagged{words, 1}}) {}
    explicit WordList(std::initializer_list<Tagged> lists) {
        std::vector<std::pair<std::u16string, std::uint8_t>> tagged;
        for (const auto& [words, tag] : lists) {
            for (std::u16string_view word : words) {
                tagged.emplace_back(utf16::toLower(word), tag);
            }
        }
        std::sort(tagged.begin(), tagged.end());
        for (auto& [word, tag] : tagged) {
            words_.push_back(std::move(word));
            tags_.push_back(tag);
        }
        for (std::size_t i = 0; i < words_.size(); ++i) {
            const std::u16string& word = words_[i];
            if (word.empty()) {
                anyText_ = true;
                anyTextTags_ |= tags_[i];
                continue;
            }
            if (starts_.empty() || starts_.back().first != word[0]) {
                firstUnits_[slotOf(word[0])] = 1;
                starts_.push_back({word[0], i});
            }
            const char16_t second = word.size() == 1 ? 0 : word[1];
            if (word.size() == 1) {
                singles_ = true;
            } else {
                const std::uint32_t bit = pairBit(word[0], second);
                pairs_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
            }
            const auto bucket = static_cast<std::uint8_t>(1u << ((word[0] * 0x9E3779B1u) >> 29));
            for (std::size_t n = 0; n < 64; ++n) {
                const std::size_t nibble = n & 15;
                for (unsigned k = 0; k < 4; ++k) {
                    nibbles_[k][n] |= nibble == ((word[0] >> (4 * k)) & 15u) ? bucket : 0;
                    // Any unit may follow a word of one unit.
                    nibbles_[4 + k][n] |=
                        word.size() == 1 || nibble == ((second >> (4 * k)) & 15u) ? bucket : 0;
                }
            }
        }
        starts_.push_back({0, words_.size()});
        // The run of each first unit by its slot; two first units with the same
        // bits are told apart by a search.
        for (std::size_t run = 0; run + 1 < starts_.size(); ++run) {
            std::uint8_t& slot = runOfBits_[slotOf(starts_[run].first)];
            slot = slot == 0 && run + 1 < kShared ? static_cast<std::uint8_t>(run + 1) : kShared;
        }
    }

    // Whether a word occurs in the lower-cased text.
    bool occursIn(std::u16string_view lowered) const {
        if (anyText_) {
            return true;
        }
        return forEachPlace(lowered, [&](std::size_t at) { return beginsAt(lowered, at); });
    }

    // The tags of the words that occur in the lower-cased text, found until `enough` says
    // they are. With `skipSpaces`, the text is read as if it had no spaces: words are found
    // across them, and a word that holds one is never found.
    template <bool skipSpaces = false, class Enough>
    std::uint8_t tagsIn(std::u16string_view lowered, Enough enough) const {
        std::uint8_t tags = anyTextTags_;
        if (enough(tags)) {
            return tags;
        }
        forEachPlace<skipSpaces>(lowered, [&](std::size_t at) {
            const auto [from, to] = runAt(lowered[at]);
            for (std::size_t w = from; w < to; ++w) {
                if (beginsWith<skipSpaces>(lowered, at, words_[w])) {
                    tags |= tags_[w];
                }
            }
            return enough(tags);
        });
        return tags;
    }

    // Whether a word begins the lower-cased text at i. An empty word does not count.
    bool beginsAt(std::u16string_view lowered, std::size_t i) const {
        const auto [from, to] = runAt(lowered[i]);
        const std::u16string_view rest = lowered.substr(i);
        for (std::size_t w = from; w < to; ++w) {
            if (utf16::startsWith(rest, words_[w])) {
                return true;
            }
        }
        return false;
    }

private:
    // Whether the word begins the text at i, spaces skipped when asked.
    template <bool skipSpaces>
    static bool beginsWith(std::u16string_view lowered, std::size_t i, std::u16string_view word) {
        if constexpr (!skipSpaces) {
            return utf16::startsWith(lowered.substr(i), word);
        }
        for (char16_t unit : word) {
            while (i < lowered.size() && lowered[i] == u' ') {
                ++i;
            }
            if (i == lowered.size() || lowered[i] != unit) {
                return false;
            }
            ++i;
        }
        return true;
    }
    // The unit that follows position i, spaces skipped when asked, or none.
    template <bool skipSpaces>
    static std::optional<char16_t> unitAfter(std::u16string_view lowered, std::size_t i) {
        ++i;
        if constexpr (skipSpaces) {
            while (i < lowered.size() && lowered[i] == u' ') {
                ++i;
            }
        }
        if (i == lowered.size()) {
            return std::nullopt;
        }
        return lowered[i];
    }

    // Calls visit(i) at the places of the text where a word may start, until it returns true;
    // whether one did. With `skipSpaces` no word starts at a space, and the unit after a place
    // is the next one that is not a space.
    template <bool skipSpaces = false, class Visit>
    bool forEachPlace(std::u16string_view lowered, Visit visit) const {
#if defined(NEREVO_WIDE_VECTORS)
        if (!skipSpaces && WideVectors::enabled()) {
            return forEachPlaceWide(lowered, visit);
        }
#endif
        // The places where a word may start, gathered without a branch per unit (the first
        // units are common characters), then looked at.
        constexpr std::size_t kBlock = 64;
        std::uint8_t places[kBlock + 1];
        for (std::size_t block = 0; block < lowered.size(); block += kBlock) {
            const std::size_t end = std::min(lowered.size(), block + kBlock);
            std::size_t found = 0;
            std::size_t i = block;
            // Four units a step, which saves most of the loop's own work.
            for (; i + 4 <= end; i += 4) {
                const char16_t* four = lowered.data() + i;
                const auto at = static_cast<std::uint8_t>(i - block);
                places[found] = at;
                found += firstUnits_[slotOf(four[0])];
                places[found] = static_cast<std::uint8_t>(at + 1);
                found += firstUnits_[slotOf(four[1])];
                places[found] = static_cast<std::uint8_t>(at + 2);
                found += firstUnits_[slotOf(four[2])];
                places[found] = static_cast<std::uint8_t>(at + 3);
                found += firstUnits_[slotOf(four[3])];
            }
            for (; i < end; ++i) {
                places[found] = static_cast<std::uint8_t>(i - block);
                found += firstUnits_[slotOf(lowered[i])];
            }
            for (std::size_t f = 0; f < found; ++f) {
                const std::size_t at = block + places[f];
                if (skipSpaces && lowered[at] == u' ') {
                    continue;
                }
                // Common first units begin no word mostly: the pair after them tells.
                if (!singles_) {
                    const std::optional<char16_t> next = unitAfter<skipSpaces>(lowered, at);
                    if (!next || !pairBegins(lowered[at], *next)) {
                        continue;
                    }
                }
                if (visit(at)) {
                    return true;
                }
            }
        }
        return false;
    }

#if defined(NEREVO_WIDE_VECTORS)
    // The buckets of the words whose unit may be each unit, as its four nibbles tell, by the
    // tables of those nibbles; in the low byte of each unit.
    NEREVO_WIDE_TARGET static __m512i bucketsOf(__m512i units, const __m512i* tables) {
        const __m512i nibble = _mm512_set1_epi16(15);
        __m512i buckets = _mm512_shuffle_epi8(tables[0], _mm512_and_si512(units, nibble));
        for (unsigned k = 1; k < 4; ++k) {
            const __m512i at = _mm512_and_si512(_mm512_srli_epi16(units, 4 * k), nibble);
            buckets = _mm512_and_si512(buckets, _mm512_shuffle_epi8(tables[k], at));
        }
        return buckets;
    }
    // The first `count` places of a step, all 32 from 32 on.
    static __mmask32 firstPlaces(std::size_t count) {
        return count >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((1u << count) - 1);
    }

    // forEachPlace without skipping spaces, 32 places a step: each unit and the next one are
    // looked up by nibble in nibbles_, so that only places where the first two units of a word
    // may stand are looked at one by one.
    template <class Visit>
    NEREVO_WIDE_TARGET bool forEachPlaceWide(std::u16string_view lowered, Visit visit) const {
        __m512i tables[8];
        for (std::size_t t = 0; t < 8; ++t) {
            tables[t] = _mm512_loadu_si512(nibbles_[t].data());
        }
        const std::size_t n = lowered.size();
        for (std::size_t block = 0; block < n; block += 32) {
            const __mmask32 inText = firstPlaces(n - block);
            const __m512i units = _mm512_maskz_loadu_epi16(inText, lowered.data() + block);
            const __m512i next =
                _mm512_maskz_loadu_epi16(firstPlaces(n - block - 1), lowered.data() + block + 1);
            auto places = static_cast<std::uint32_t>(
                _mm512_test_epi16_mask(
                    _mm512_and_si512(bucketsOf(units, tables), bucketsOf(next, tables + 4)),
                    _mm512_set1_epi16(0xFF)) &
                inText);
            for (; places != 0; places &= places - 1) {
                const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(places));
                if (firstUnits_[slotOf(lowered[at])] == 0) {
                    continue;
                }
                if (!singles_ && (at + 1 == n || !pairBegins(lowered[at], lowered[at + 1]))) {
                    continue;
                }
                if (visit(at)) {
                    return true;
                }
            }
        }
        return false;
    }
#endif

    // The run of words_ that begin with the unit, as [from, to); empty for none.
    std::pair<std::size_t, std::size_t> runAt(char16_t unit) const {
        const std::uint8_t slot = runOfBits_[slotOf(unit)];
        if (slot == 0) {
            return {0, 0};
        }
        auto first = starts_.begin() + (slot - 1);
        if (slot == kShared) {
            first = std::lower_bound(starts_.begin(), starts_.end() - 1, unit,
                                     [](const std::pair<char16_t, std::size_t>& start, char16_t u) {
                                         return start.first < u;
                                     });
        }
        if (first == starts_.end() - 1 || first->first != unit) {
            return {0, 0};
        }
        return {first->second, (first + 1)->second};
    }

    // The bit of pairs_ of the first two units of a word; other pairs may share it.
    static std::uint32_t pairBit(char16_t first, char16_t second) {
        return ((static_cast<std::uint32_t>(first) << 16 | second) * 0x9E3779B1u) >> 20;
    }
    bool pairBegins(char16_t first, char16_t second) const {
        const std::uint32_t bit = pairBit(first, second);
        return (pairs_[bit >> 6] >> (bit & 63)) & 1;
    }

    // Units are told apart by their low ten bits: the tables below then take sixteen cache
    // lines each, which stay in the nearest cache while the pass runs beside the lexicon's
    // look-ups; other units that share the bits are turned away by the pair filter.
    static constexpr std::size_t kSlots = 1024;
    static std::size_t slotOf(char16_t unit) {
        return unit & (kSlots - 1);
    }

    std::vector<std::u16string> words_; // sorted, so each first unit's words are a run
    std::vector<std::uint8_t> tags_;    // of each word
    // By the slots of the first units, a byte each (1 for a first unit), read with one load.
    std::array<std::uint8_t, kSlots> firstUnits_{};
    // By slot, the run of words in starts_ plus one; 0 for none, kShared when the slot is
    // shared by several first units (or the run is too far down the list).
    static constexpr std::uint8_t kShared = 255;
    std::array<std::uint8_t, kSlots> runOfBits_{};
    // Where the run of each first unit begins in words_, by unit, and the end.
    std::vector<std::pair<char16_t, std::size_t>> starts_;
    // The first two units of the words of two units or more, by pairBit.
    std::array<std::uint64_t, 64> pairs_{};
    // By each of the four nibbles of the first unit, then of the second: a bit for each of
    // eight buckets of words that may begin so. Words share a bucket by their first unit, so
    // that a bucket mixes the nibbles of few first units. Each table of 16 is held four
    // times, once for each lane of a wide look-up.
    std::array<std::array<std::uint8_t, 64>, 8> nibbles_{};
    bool singles_ = false; // a word of one unit, which the pairs do not tell
    bool anyText_ = false; // an empty word occurs everywhere
    std::uint8_t anyTextTags_ = 0;
};

// The one market whose words the lower-cased text holds, its spaces skipped when asked;
// none when it holds words of no market or of several.
template <bool skipSpaces>
std::optional<MarketGroup> marketOfText(std::u16string_view flat) {
    constexpr std::uint8_t hongKong = 1;
    constexpr std::uint8_t aShare = 2;
    constexpr std::uint8_t us = 4;
    // All three lists in one, so that the text is read once.
    static const WordList words({{MarketWords::hongKong(), hongKong},
                                 {MarketWords::aShare(), aShare},
                                 {MarketWords::us(), us}});
    // Two markets decide it: none.
    const std::uint8_t found =
        words.tagsIn<skipSpaces>(flat, [](std::uint8_t tags) { return (tags & (tags - 1)) != 0; });
    switch (found) {
    case hongKong:
        return MarketGroup::hongKong;
    case aShare:
        return MarketGroup::aShare;
    case us:
        return MarketGroup::us;
    default:
        return std::nullopt;
    }
}

// A code of up to seven bytes as one number, its length and its bytes; 0 for a longer one.
// From four bytes on, the first four and the last three hold every byte between them.
inline std::uint64_t codeKey(std::string_view code) {
    const std::size_t n = code.size();
    if (n > 7) {
        return 0;
    }
    const auto byte = [&](std::size_t i) -> std::uint64_t {
        return static_cast<unsigned char>(code[i]);
    };
    std::uint64_t key = std::uint64_t{n} << 56;
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) {
            key |= byte(i) << (8 * i);
        }
        return key;
    }
    std::uint32_t first = 0;
    std::memcpy(&first, code.data(), sizeof first);
    return key | first | byte(n - 3) << 32 | byte(n - 2) << 40 | byte(n - 1) << 48;
}

// A few codes, each also as its number (codeKey), which is what a membership test compares.
// Most tests ask for a code not in the list: a filter of one bit per number answers those
// without a scan, and the scan reads the numbers alone, side by side.
class CodeList {
public:
    explicit CodeList(std::pmr::memory_resource* memory)
        : keys_(memory)
        , longCodes_(memory) {}

    bool contains(std::string_view code) const { return contains(code, codeKey(code)); }
    void push_back(std::string_view code) { add(code, codeKey(code)); }
    // Adds a code not yet in the list; whether it was added. The code's number is made once.
    bool insert(std::string_view code) {
        const std::uint64_t key = codeKey(code);
        if (contains(code, key)) {
            return false;
        }
        add(code, key);
        return true;
    }
    // The filter keeps the code's bit, which other codes may share: it only ever says "maybe".
    void pop_back() {
        if (keys_.back() == 0) {
            longCodes_.pop_back();
        }
        keys_.pop_back();
    }
    void append(const CodeList& other) {
        keys_.insert(keys_.end(), other.keys_.begin(), other.keys_.end());
        longCodes_.insert(longCodes_.end(), other.longCodes_.begin(), other.longCodes_.end());
        for (std::size_t w = 0; w < filter_.size(); ++w) {
            filter_[w] |= other.filter_[w];
        }
    }
    void reserve(std::size_t count) { keys_.reserve(count); }

private:
    static constexpr unsigned kFilterBits = 256;
    static std::uint32_t bitOf(std::uint64_t key) {
        return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 56);
    }
    bool mayHold(std::uint64_t key) const {
        const std::uint32_t bit = bitOf(key);
        return (filter_[bit / 64] >> (bit % 64)) & 1;
    }
    bool contains(std::string_view code, std::uint64_t key) const {
        if (key == 0) {
            return std::any_of(longCodes_.begin(), longCodes_.end(),
                               [&](std::string_view other) { return utf16::same(other, code); });
        }
        return mayHold(key) && std::find(keys_.begin(), keys_.end(), key) != keys_.end();
    }
    void add(std::string_view code, std::uint64_t key) {
        keys_.push_back(key);
        if (key == 0) {
            longCodes_.push_back(code);
        } else {
            const std::uint32_t bit = bitOf(key);
            filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
    }
    std::pmr::vector<std::uint64_t> keys_;         // 0 for a code too long for a number
    std::pmr::vector<std::string_view> longCodes_; // those codes, in order
    std::array<std::uint64_t, kFilterBits / 64> filter_{};
};

// The context vocabularies of the gates (StockRecognizerGates.cpp), each made once.
const WordList& stockContextWords();
const WordList& riskyNameContextWords();
const WordList& sectorWords();

// The window of hasContextWord around the span, as [from, to).
inline std::pair<std::size_t, std::size_t> contextWindow(std::size_t textLength, std::size_t start,
                                                         std::size_t length) {
    const std::size_t radius = StockRecognizer::contextRadius;
    return {start > radius ? start - radius : 0, std::min(textLength, start + length + radius)};
}

// hasContextWord over a text whose lower-cased form (unit by unit) is at hand, when it is.
inline bool nearWords(std::u16string_view text, const std::optional<std::u16string>& lowered,
                      std::size_t start, std::size_t length, const WordList& words) {
    const auto [from, to] = contextWindow(text.size(), start, length);
    if (from >= to) {
        return false;
    }
    if (lowered) {
        return words.occursIn(std::u16string_view(*lowered).substr(from, to - from));
    }
    return words.occursIn(utf16::toLower(text.substr(from, to - from)));
}

// Whether the span starting at `start` comes right after an amount: digits, perhaps 万, 亿 or
// 千, perhaps one space (12亿HKD, 100 USD).
inline bool followsAmount(std::u16string_view text, std::size_t start) {
    std::size_t i = std::min(start, text.size());
    if (i > 0 && text[i - 1] == u' ') {
        --i;
    }
    if (i > 0 && (text[i - 1] == u'万' || text[i - 1] == u'亿' || text[i - 1] == u'千')) {
        --i;
    }
    return i > 0 && utf16::isAsciiDigit(text[i - 1]);
}

} // namespace nerevo::stock_recognizer

namespace nerevo {

struct StockRecognizer::Work {
    // The lists below are short: those of nearly every text fit on the stack, with no heap block
    // taken and freed per text.
    std::array<std::byte, 8192> buffer;
    std::pmr::monotonic_buffer_resource memory{buffer.data(), buffer.size()};

    // A hit as it is found: what it points to and where. The hits handed out are made from
    // these once they are ranked, so nothing is copied or moved twice.
    struct Hit {
        const StockEntry* entry; // none for a code the lexicon does not hold
        const CodeMatch* code;   // that code
        MatchKind kind;
        double confidence;
        std::u16string_view text; // the searched text (normalised, or compacted for names)
        std::u16string_view span; // the matched text, within it

        SecurityKind securityKind() const { return entry ? entry->kind : code->kind; }
        int position() const { return static_cast<int>(span.data() - text.data()); }
    };
    std::pmr::vector<Hit> hits{&memory};
    // Codes already accounted for, hit or not; a security is reported once. Few per text, so
    // a vector beats a set. Each is the code of a lexicon entry or of a scanned code, which
    // outlive the work.
    stock_recognizer::CodeList seen{&memory};
    // What the code pass saw, hits or not, tickers it dropped by a gate included: the evidence
    // of the listing choice.
    stock_recognizer::CodeList codePassCodes{&memory};
    std::optional<SecurityKind> codePassKind;
    // Where the code pass found a code, in the normalised text, and which code.
    struct Written {
        std::size_t position;
        std::string_view code;
    };
    std::pmr::vector<Written> written{&memory};
    // The scanner's codes, which `seen` and `written` point into.
    std::vector<CodeMatch> codes;
    // The texts made from the normalised one keep their room from one text to the next on each
    // thread (a thread works on one text at a time), so that none of them takes a heap block
    // per text.
    struct Texts {
        std::u16string normalized;
        std::u16string compacted;
        std::optional<std::u16string> lowered;
        std::u16string flat;
    };
    static Texts& threadTexts() {
        thread_local Texts texts;
        return texts;
    }
    Texts& texts = threadTexts();
    // The text of the name pass, which name hits point into, where the spaces it lacks stood
    // in the normalised text, and, unless its lower case depends on context, lower-cased
    // unit by unit. Made on first use, with the flat text when one pass makes both.
    std::u16string& compacted = texts.compacted;
    std::pmr::vector<std::size_t> removed{&memory};
    std::optional<std::u16string>& lowered = texts.lowered;
    bool compactedMade = false;
    // The normalised text without spaces, lower-cased: where index names, security names and
    // market words are looked for. Made on first use, as is the one market it speaks of.
    std::u16string& flat = texts.flat;
    bool flatMade = false;
    std::optional<std::optional<stock_recognizer::MarketGroup>> market;
    // Buffers of the name pass.
    std::vector<StockLexicon::NameKey> keys;
    std::pmr::vector<const StockEntry*> listings{&memory};
    std::pmr::vector<const StockEntry*> kept{&memory};
    std::vector<const StockEntry*> joined;

    bool insert(std::string_view code) { return seen.insert(code); }
    bool seenByCodePass(std::string_view code) const { return codePassCodes.contains(code); }
    void makeCompacted(std::u16string_view normalized);
    const std::u16string& flatText(std::u16string_view normalized) {
        if (!compactedMade) {
            makeCompacted(normalized);
        }
        if (!flatMade) {
            // Not made with the compacted text: one with a case outside ASCII, lower-cased as
            // a whole.
            std::u16string joined;
            for (char16_t c : normalized) {
                if (c != u' ') {
                    joined.push_back(c);
                }
            }
            std::optional<std::u16string> low = utf16::toLowerByUnits(joined);
            flat = low ? std::move(*low) : utf16::toLower(joined);
            flatMade = true;
        }
        return flat;
    }
    ~Work() {
        // A long text's room is not kept.
        constexpr std::size_t kKept = 1 << 14;
        if (texts.normalized.capacity() > kKept || compacted.capacity() > kKept ||
            flat.capacity() > kKept || (lowered && lowered->capacity() > kKept)) {
            texts = Texts{};
        }
    }
    std::optional<stock_recognizer::MarketGroup> marketOf(std::u16string_view normalized) {
        if (!market) {
            // Once the names pass has lower-cased the compacted text, the text without spaces
            // is that one with its spaces skipped, and need not be made.
            market = flatMade || !compactedMade || !lowered
                         ? stock_recognizer::marketOfText<false>(flatText(normalized))
                         : stock_recognizer::marketOfText<true>(*lowered);
        }
        return *market;
    }
    // A hit on the entry (or on a code the lexicon does not hold); `span` is the matched text
    // in `text`.
    void addHit(const StockEntry* entry, const CodeMatch* code, MatchKind kind, double confidence,
                std::u16string_view text, std::u16string_view span) {
        // Filled in place: a hit built aside and copied in is read back before its stores land.
        Hit& hit = hits.emplace_back();
        hit.entry = entry;
        hit.code = code;
        hit.kind = kind;
        hit.confidence = confidence;
        hit.text = text;
        hit.span = span;
    }
};

} // namespace nerevo
