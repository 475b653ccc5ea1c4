// The order of the hits handed out: match kind, then, in long texts, how often each is
// mentioned, then position and the kind's priority.

#include "core/WideVectors.h"
#include "recognition/ContextSignature.h"
#include "recognition/StockRecognizerInternal.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace nerevo {

using namespace stock_recognizer;

namespace {

// Whether the `length` units at `a` and `b` are the same, compared four or two at a time.
bool equalUnits(const char16_t* a, const char16_t* b, std::size_t length) {
    const auto units = [](const char16_t* at, auto word) {
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (length < 4) {
        if (length < 2) {
            return length == 0 || *a == *b;
        }
        const std::uint32_t two = 0;
        return units(a, two) == units(b, two) &&
               units(a + length - 2, two) == units(b + length - 2, two);
    }
    const std::uint64_t four = 0;
    for (std::size_t i = 0; i + 4 < length; i += 4) {
        if (units(a + i, four) != units(b + i, four)) {
            return false;
        }
    }
    return units(a + length - 4, four) == units(b + length - 4, four);
}

#if defined(NEREVO_WIDE_VECTORS)

// Of the 32 places from `at` that `places` holds, those where the first and the last unit
// match (the last step's other places are masked off, so no load reaches past the text).
NEREVO_WIDE_TARGET inline unsigned bothUnitsAt(const char16_t* heads, const char16_t* tails,
                                               std::size_t at, __mmask32 places, __m512i first,
                                               __m512i last) {
    const __mmask32 head =
        _mm512_mask_cmpeq_epi16_mask(places, _mm512_maskz_loadu_epi16(places, heads + at), first);
    return static_cast<unsigned>(
        _mm512_mask_cmpeq_epi16_mask(head, _mm512_maskz_loadu_epi16(places, tails + at), last));
}

// mentionsOf's search 32 places a step, for a needle of 1 to n units. No lambdas: they would
// not take the target.
NEREVO_WIDE_TARGET std::size_t mentionsOfWide(std::u16string_view text,
                                              std::u16string_view needle) {
    const std::size_t length = needle.size();
    const std::size_t places = text.size() - length + 1;
    const char16_t* const heads = text.data();
    const char16_t* const tails = text.data() + length - 1;
    const __m512i first = _mm512_set1_epi16(static_cast<short>(needle.front()));
    const __m512i last = _mm512_set1_epi16(static_cast<short>(needle.back()));
    const std::size_t full = places / 32 * 32;
    const auto rest = static_cast<__mmask32>((std::uint64_t{1} << (places - full)) - 1);
    // Most texts are found once: the places where both units match are first counted with no
    // branch per step, and one such place or none is one mention.
    std::size_t candidates = 0;
    for (std::size_t at = 0; at < full; at += 32) {
        candidates += static_cast<std::size_t>(
            __builtin_popcount(bothUnitsAt(heads, tails, at, ~__mmask32{0}, first, last)));
    }
    candidates += static_cast<std::size_t>(
        __builtin_popcount(bothUnitsAt(heads, tails, full, rest, first, last)));
    if (candidates <= 1) {
        return 1;
    }
    // Else each is compared in full, in text order, so that the search resumes after each
    // occurrence.
    std::size_t count = 0;
    std::size_t resume = 0;
    for (std::size_t at = 0; at <= full; at += 32) {
        const __mmask32 step = at < full ? ~__mmask32{0} : rest;
        for (unsigned mask = bothUnitsAt(heads, tails, at, step, first, last); mask != 0;
             mask &= mask - 1) {
            const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(mask));
            if (place >= resume && equalUnits(text.data() + place, needle.data(), length)) {
                ++count;
                resume = place + length;
            }
        }
    }
    return std::max<std::size_t>(count, 1);
}

#endif

// The mentions of a hit's text: its non-overlapping occurrences, case-sensitive, as a search
// that resumes after each one counts them, but at least one. A hit is mentioned once also where
// the normalised text does not hold its text as such (a name with a space removed within it),
// and an empty text stands for a hit whose mentions are not compared.
std::size_t mentionsOf(std::u16string_view text, std::u16string_view needle) {
    const std::size_t length = needle.size();
    const std::size_t n = text.size();
    if (length == 0 || length > n) {
        return 1;
    }
#if defined(NEREVO_WIDE_VECTORS)
    if (WideVectors::enabled()) {
        return mentionsOfWide(text, needle);
    }
#endif
    const std::size_t places = n - length + 1;
    std::size_t count = 0;
    std::size_t resume = 0;
#if defined(__SSE2__)
    // Sixteen places at once are compared with the literal's first and last units, which
    // nearly always match together only where it stands. Blocks of sixteen places, then the
    // last sixteen, of which those before `kept` were in the blocks.
    const std::size_t blocks = places / 16;
    if (places >= 16) {
        const std::size_t tail = places - 16;
        const std::size_t kept = blocks * 16 - tail;
        const __m128i first = _mm_set1_epi16(static_cast<short>(needle.front()));
        const __m128i last = _mm_set1_epi16(static_cast<short>(needle.back()));
        // Of the sixteen places from `at`, all bits set (-1) where both units match.
        const auto candidates = [&](std::size_t at, __m128i& low, __m128i& high) {
            const auto* heads = reinterpret_cast<const __m128i*>(text.data() + at);
            const auto* tails = reinterpret_cast<const __m128i*>(text.data() + at + length - 1);
            low = _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(heads), first),
                                _mm_cmpeq_epi16(_mm_loadu_si128(tails), last));
            high = _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(heads + 1), first),
                                 _mm_cmpeq_epi16(_mm_loadu_si128(tails + 1), last));
        };
        const auto bits = [](__m128i low, __m128i high) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
        };
        const auto standsAt = [&](std::size_t at) {
            return equalUnits(text.data() + at, needle.data(), length);
        };

        // Most texts are found once. So the places where both units match are first counted
        // without a branch per block, in each of the sixteen lanes (saturating): one such place
        // or none is one mention.
        __m128i lowCount = _mm_setzero_si128();
        __m128i highCount = _mm_setzero_si128();
        const auto note = [&](__m128i low, __m128i high) {
            lowCount = _mm_subs_epi16(lowCount, low);
            highCount = _mm_subs_epi16(highCount, high);
        };
        __m128i low;
        __m128i high;
        for (std::size_t b = 0; b < blocks; ++b) {
            candidates(b * 16, low, high);
            note(low, high);
        }
        candidates(tail, low, high);
        const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        const __m128i from = _mm_set1_epi16(static_cast<short>(kept));
        note(
            _mm_andnot_si128(_mm_cmplt_epi16(lanes, from), low),
            _mm_andnot_si128(_mm_cmplt_epi16(_mm_add_epi16(lanes, _mm_set1_epi16(8)), from), high));
        alignas(16) std::int32_t sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums),
                        _mm_madd_epi16(_mm_adds_epi16(lowCount, highCount), _mm_set1_epi16(1)));
        if (std::int64_t{sums[0]} + sums[1] + sums[2] + sums[3] <= 1) {
            return 1;
        }
        // Else each such place is compared in full, in text order, so that the search resumes
        // after each occurrence.
        const auto countAt = [&](std::size_t at) {
            if (at >= resume && standsAt(at)) {
                ++count;
                resume = at + length;
            }
        };
        for (std::size_t b = 0; b < blocks; ++b) {
            candidates(b * 16, low, high);
            for (unsigned mask = bits(low, high); mask != 0; mask &= mask - 1) {
                countAt(b * 16 + static_cast<std::size_t>(std::countr_zero(mask)));
            }
        }
        candidates(tail, low, high);
        for (unsigned mask = bits(low, high) & (~0u << kept); mask != 0; mask &= mask - 1) {
            countAt(tail + static_cast<std::size_t>(std::countr_zero(mask)));
        }
        return std::max<std::size_t>(count, 1);
    }
#endif
    for (std::size_t i = 0; i < places; ++i) {
        if (i >= resume && utf16::same(text.substr(i, length), needle)) {
            ++count;
            resume = i + length;
        }
    }
    return std::max<std::size_t>(count, 1);
}

// mentionsOf each literal into `counts`. Many literals are found in one walk over the text
// instead of one per literal: most places begin with a pair of units that begins no literal,
// and are passed over by a small filter.
void countMentions(std::u16string_view text, std::span<const std::u16string_view> literals,
                   std::span<std::size_t> counts, std::pmr::memory_resource* memory) {
    const std::size_t count = literals.size();
    // A few (the hits of one text) are each looked for on their own, which takes fewer branches.
    // The listings of one name are hits one after another on the same span.
    if (count <= 16) {
        for (std::size_t k = 0; k < count; ++k) {
            const std::u16string_view needle = literals[k];
            const bool asBefore = k > 0 && literals[k - 1].data() == needle.data() &&
                                  literals[k - 1].size() == needle.size();
            counts[k] = asBefore ? counts[k - 1] : mentionsOf(text, needle);
        }
        return;
    }
    struct Distinct {
        std::u16string_view needle;
        std::uint32_t pair = 0; // its first two units, or its one unit
        std::size_t resume = 0;
        std::size_t count = 0;
    };
    const auto pairAt = [](std::u16string_view at) {
        return at.size() >= 2 ? static_cast<std::uint32_t>(at[0]) << 16 | at[1] : at[0];
    };
    // 256 bits of a hash of the pairs.
    const auto bitOf = [](std::uint32_t pair) { return (pair * 0x9E3779B1u) >> 24; };
    std::uint64_t filter[4] = {};
    std::pmr::vector<Distinct> distinct(memory);
    distinct.reserve(count);
    // Which distinct literal each one is; npos for an empty one, which is never found.
    std::pmr::vector<std::size_t> which(count, std::string_view::npos, memory);
    bool singles = false; // literals of one unit, looked for unit by unit
    for (std::size_t k = 0; k < count; ++k) {
        const std::u16string_view needle = literals[k];
        if (needle.empty()) {
            continue;
        }
        const std::uint32_t pair = pairAt(needle);
        std::size_t d = 0;
        while (d < distinct.size() &&
               !(distinct[d].pair == pair && utf16::same(distinct[d].needle, needle))) {
            ++d;
        }
        if (d == distinct.size()) {
            distinct.push_back({needle, pair});
            if (needle.size() >= 2) {
                const std::uint32_t bit = bitOf(pair);
                filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
            } else {
                singles = true;
            }
        }
        which[k] = d;
    }
    const auto look = [&](std::size_t i, bool single) {
        const std::uint32_t pair = single ? text[i] : pairAt(text.substr(i, 2));
        for (Distinct& literal : distinct) {
            if ((literal.needle.size() == 1) == single && literal.pair == pair &&
                i >= literal.resume && utf16::startsWith(text.substr(i), literal.needle)) {
                ++literal.count;
                literal.resume = i + literal.needle.size();
            }
        }
    };
    // The places that may begin a literal, gathered without a branch per place.
    std::pmr::vector<std::uint32_t> places(text.size() + 1, 0, memory);
    std::size_t found = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const std::uint32_t bit = bitOf(static_cast<std::uint32_t>(text[i]) << 16 | text[i + 1]);
        places[found] = static_cast<std::uint32_t>(i);
        found += (filter[bit >> 6] >> (bit & 63)) & 1;
    }
    for (std::size_t f = 0; f < found; ++f) {
        look(places[f], false);
    }
    if (singles) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            look(i, true);
        }
    }
    for (std::size_t k = 0; k < count; ++k) {
        counts[k] = which[k] == std::string_view::npos
                        ? 1
                        : std::max<std::size_t>(distinct[which[k]].count, 1);
    }
}

} // namespace

std::vector<StockHit> StockRecognizer::rankHits(std::u16string_view normalized, Work& work) const {
    const std::pmr::vector<Work::Hit>& hits = work.hits;
    // Only long texts are ranked by mentions: there a security talked about three times is
    // what the text is about. Each code has one hit, so a count per hit is one per code.
    std::pmr::vector<std::size_t> mentions(hits.size(), 1, &work.memory);
    // Mentions are compared only between hits of one kind: a hit alone of its kind is not
    // counted, and a text without two of one kind is not searched.
    std::array<std::size_t, static_cast<std::size_t>(MatchKind::pinyin) + 1> ofKind{};
    for (const Work::Hit& hit : hits) {
        ++ofKind[static_cast<std::size_t>(hit.kind)];
    }
    const bool compared =
        std::any_of(ofKind.begin(), ofKind.end(), [](std::size_t n) { return n > 1; });
    if (normalized.size() >= mentionCountMinLength && compared) {
        std::pmr::vector<std::u16string_view> matched(&work.memory);
        matched.reserve(hits.size());
        for (const Work::Hit& hit : hits) {
            // An empty literal is never found.
            matched.push_back(
                ofKind[static_cast<std::size_t>(hit.kind)] > 1 ? hit.span : std::u16string_view());
        }
        countMentions(normalized, matched, mentions, &work.memory);
    }
    // The order: match kind, more mentions first, position, the kind's priority, then finding
    // order; the first four in two numbers.
    struct Key {
        std::uint64_t kindAndMentions;
        std::uint64_t positionAndPriority;
        std::size_t index;
    };
    const auto& order = options_.kindPriority;
    std::array<std::uint32_t, std::size(kAllSecurityKinds)> priorities{};
    for (const SecurityKind kind : kAllSecurityKinds) {
        priorities[static_cast<std::size_t>(kind)] =
            static_cast<std::uint32_t>(std::find(order.begin(), order.end(), kind) - order.begin());
    }
    std::pmr::vector<Key> keys(&work.memory);
    keys.reserve(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const Work::Hit& hit = hits[i];
        // Mentions and positions are those of an int-sized text.
        const auto fewerMentions =
            static_cast<std::uint32_t>(~std::min<std::size_t>(mentions[i], 0xFFFFFFFF));
        keys.push_back({static_cast<std::uint64_t>(hit.kind) << 32 | fewerMentions,
                        static_cast<std::uint64_t>(hit.position()) << 32 |
                            priorities[static_cast<std::size_t>(hit.securityKind())],
                        i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.kindAndMentions != b.kindAndMentions) {
            return a.kindAndMentions < b.kindAndMentions;
        }
        if (a.positionAndPriority != b.positionAndPriority) {
            return a.positionAndPriority < b.positionAndPriority;
        }
        return a.index < b.index;
    });
    // A hit made where the vector keeps it: emplace_back initialises the element from what this
    // converts to, so no hit is built beside it and moved in, and each string is made once, in
    // place (braces: clang 14, which builds the fuzz targets, makes no aggregate from
    // emplace_back's parentheses; a vector of value-initialised hits would clear each first).
    struct Made {
        const Work::Hit& hit;
        const std::shared_ptr<const StockLexicon>& lexicon;

        operator StockHit() const {
            const auto start = static_cast<std::size_t>(hit.position());
            // Shares the lexicon's entry, and with it the lexicon; a code the lexicon does not
            // hold has a placeholder of its own.
            return StockHit{
                hit.entry ? StockEntryRef(std::shared_ptr<const StockEntry>(lexicon, hit.entry))
                          : StockEntryRef(StockEntry(hit.code->code, hit.code->code,
                                                     hit.code->market, hit.code->kind)),
                hit.kind,
                utf16::toUtf8(hit.span),
                hit.confidence,
                hit.position(),
                ContextSignature::leftSide(hit.text, start),
                ContextSignature::rightSide(hit.text, start + hit.span.size())};
        }
    };
    std::vector<StockHit> ranked;
    ranked.reserve(hits.size());
    for (const Key& key : keys) {
        ranked.emplace_back(Made{hits[key.index], lexicon_});
    }
    return ranked;
}

} // namespace nerevo
