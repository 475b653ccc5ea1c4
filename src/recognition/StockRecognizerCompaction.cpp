// The texts the passes read made from the normalised one: the compacted text without the
// spaces between ideographs, its lower case and the flat text, in one pass where it can.

#include "core/WideVectors.h"
#include "recognition/StockRecognizerInternal.h"
#include "recognition/Utf16.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace nerevo {

using namespace stock_recognizer;

namespace {

// Of the eight units at `in`, how many at the start are ASCII or caseless (U+3000 to U+9FFF)
// and no space between two ideographs; those are copied to `out`. All eight places may be
// written: the caller's buffer has room. Always 0 without SSE2, so that every unit is looked at
// one by one. The unit after the eight is read, and so is the one before them unless `atStart`.
// `dropNext` tells whether the run ends at a space between ideographs.
std::size_t copyCompactRun(const char16_t* in, bool atStart, char16_t* out, bool& dropNext) {
#if defined(__SSE2__)
    const auto load = [](const char16_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    const __m128i v = load(in);
    const __m128i zero = _mm_setzero_si128();
    const auto atMost = [&](__m128i x, short limit) {
        return _mm_cmpeq_epi16(_mm_subs_epu16(x, _mm_set1_epi16(limit)), zero);
    };
    const auto ideograph = [&](__m128i x) {
        return atMost(_mm_sub_epi16(x, _mm_set1_epi16(0x4E00)), 0x9FFF - 0x4E00);
    };
    const __m128i before = atStart ? _mm_slli_si128(v, 2) : load(in - 1);
    const __m128i after = load(in + 1);
    const __m128i ascii =
        _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
    const __m128i caseless = atMost(_mm_sub_epi16(v, _mm_set1_epi16(0x3000)), 0x6FFF);
    const __m128i between = _mm_and_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(u' ')),
                                          _mm_and_si128(ideograph(before), ideograph(after)));
    const auto plain = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_andnot_si128(between, _mm_or_si128(ascii, caseless))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    // Two mask bits per unit.
    const auto run = static_cast<std::size_t>(std::countr_one(plain)) / 2;
    dropNext = run < 8 && ((static_cast<unsigned>(_mm_movemask_epi8(between)) >> (2 * run)) & 1);
    return run;
#else
    (void)in;
    (void)atStart;
    (void)out;
    dropNext = false;
    return 0;
#endif
}

// compactCJKSpaces, noting where each removed space stood in the input (ascending).
std::u16string compactByClusters(std::u16string_view text, std::pmr::vector<std::size_t>* removed);

// The pass of compact over a text whose every unit stands alone: the units that are not
// removed spaces go to `out`. Returns where it stopped: before a unit that does not stand
// alone, or at the end.
std::size_t compactUnits(std::u16string_view text, std::pmr::vector<std::size_t>& removed,
                         char16_t*& outEnd) {
    const std::size_t n = text.size();
    // Local, so that the stores through it cannot be taken to change it.
    char16_t* out = outEnd;
    std::size_t i = 0;
    for (; i < n; ++i) {
        // Runs with no case but ASCII and no space between ideographs are copied as they are;
        // a space between ideographs that ends one is removed on the way.
        while (i + 9 <= n) {
            bool dropNext = false;
            const std::size_t run = copyCompactRun(text.data() + i, i == 0, out, dropNext);
            out += run;
            i += run;
            if (dropNext) {
                removed.push_back(i);
                ++i;
                continue;
            }
            if (run < 8) {
                break;
            }
        }
        if (i == n) {
            break;
        }
        const char16_t c = text[i];
        // Latin without marks and the ideographs stand alone; anything else is looked up.
        if (c >= 0x0300 && (c < 0x3000 || c > 0x9FFF) && !utf16::standsAlone(c)) {
            break;
        }
        if (c == u' ' && i > 0 && i + 1 < n && utf16::isCJKUnified(text[i - 1]) &&
            utf16::isCJKUnified(text[i + 1])) {
            removed.push_back(i);
            continue;
        }
        *out++ = c;
    }
    outEnd = out;
    return i;
}

// compactCJKSpaces, noting where each removed space stood in the input (ascending). The one
// pass of compactAndFlatten makes it for texts of ASCII and caseless units alone; this is the
// path of the others.
std::u16string compact(std::u16string_view text, std::pmr::vector<std::size_t>& removed) {
    const std::size_t n = text.size();
    std::u16string out(n, u'\0');
    char16_t* next = out.data();
    // Room for a removed space in every few units, in one block rather than a growing list of
    // them.
    removed.reserve(n / 4);
    // While every unit is a cluster (a space is never part of carriage return plus line feed),
    // the neighbours are single units.
    if (compactUnits(text, removed, next) == n) {
        out.resize(static_cast<std::size_t>(next - out.data()));
        return out;
    }
    removed.clear();
    return compactByClusters(text, &removed);
}

#if defined(NEREVO_WIDE_VECTORS)

// Where compactAndFlattenWide stopped, returned rather than written through references, so that
// the loops after it keep their own in registers.
struct WideSteps {
    std::size_t read = 0;
    std::size_t kept = 0;
    std::size_t joins = 0;
    unsigned plain = 1;
};

// compactAndFlatten's steps over 32 units at a time, from the text's start: each text takes the
// units it keeps by one compression, with no store per dropped space. They stop short of the
// last 33 units, so that the unit after each can be read. No lambdas: they would not take the
// target.
NEREVO_WIDE_TARGET WideSteps compactAndFlattenWide(std::u16string_view text, char16_t* out,
                                                   char16_t* low, char16_t* joined,
                                                   std::pmr::vector<std::size_t>& removed) {
    const char16_t* const s = text.data();
    std::size_t kept = 0;
    std::size_t joins = 0;
    unsigned plain = 1;
    alignas(64) static constexpr std::uint16_t kUnitBefore[32] = {
        0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
        15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    const __m512i firstIdeograph = _mm512_set1_epi16(0x4E00);
    const __m512i ideographs = _mm512_set1_epi16(0x9FFF - 0x4E00);
    std::size_t i = 0;
    for (; i + 33 <= text.size(); i += 32) {
        const __m512i v = _mm512_loadu_si512(s + i);
        // The first unit of the text has none before it (its own stands in), and so is never
        // between ideographs.
        const __m512i before = i == 0 ? _mm512_permutexvar_epi16(_mm512_loadu_si512(kUnitBefore), v)
                                      : _mm512_loadu_si512(s + i - 1);
        const __m512i after = _mm512_loadu_si512(s + i + 1);
        const __mmask32 ascii =
            _mm512_testn_epi16_mask(v, _mm512_set1_epi16(static_cast<short>(0xFF80)));
        const __mmask32 caseless = _mm512_cmple_epu16_mask(
            _mm512_sub_epi16(v, _mm512_set1_epi16(0x3000)), _mm512_set1_epi16(0x6FFF));
        plain &= static_cast<unsigned>(ascii | caseless) == 0xFFFFFFFF;
        const __mmask32 space = _mm512_cmpeq_epi16_mask(v, _mm512_set1_epi16(u' '));
        const unsigned between =
            static_cast<unsigned>(space) & (i == 0 ? ~1u : ~0u) &
            _mm512_cmple_epu16_mask(_mm512_sub_epi16(before, firstIdeograph), ideographs) &
            _mm512_cmple_epu16_mask(_mm512_sub_epi16(after, firstIdeograph), ideographs);
        const __mmask32 upper = _mm512_cmple_epu16_mask(
            _mm512_sub_epi16(v, _mm512_set1_epi16(u'A')), _mm512_set1_epi16(25));
        const __m512i lowers = _mm512_mask_add_epi16(v, upper, v, _mm512_set1_epi16(32));
        const auto keep = static_cast<__mmask32>(~between);
        _mm512_storeu_si512(out + kept, _mm512_maskz_compress_epi16(keep, v));
        _mm512_storeu_si512(low + kept, _mm512_maskz_compress_epi16(keep, lowers));
        kept += static_cast<std::size_t>(__builtin_popcount(keep));
        const auto joinedKeep = static_cast<__mmask32>(~static_cast<unsigned>(space));
        _mm512_storeu_si512(joined + joins, _mm512_maskz_compress_epi16(joinedKeep, lowers));
        joins += static_cast<std::size_t>(__builtin_popcount(joinedKeep));
        for (unsigned rest = between; rest != 0; rest &= rest - 1) {
            removed.push_back(i + static_cast<std::size_t>(std::countr_zero(rest)));
        }
    }
    return {i, kept, joins, plain};
}

#endif

// compact with the lower-cased copy, and the flat text of Work::flatText, in one pass, for a
// text whose every unit is ASCII or caseless (U+3000 to U+9FFF): each stands alone and is
// lower-cased by itself, so the three differ only by the spaces they keep. False, with
// nothing of use written, for any other text.
bool compactAndFlatten(std::u16string_view text, std::u16string& compacted, std::u16string& lowered,
                       std::u16string& flat, std::pmr::vector<std::size_t>& removed) {
    const std::size_t n = text.size();
    compacted.assign(n, u'\0');
    lowered.assign(n, u'\0');
    flat.assign(n, u'\0');
    removed.reserve(n / 4);
    char16_t* const out = compacted.data();
    char16_t* const low = lowered.data();
    char16_t* const joined = flat.data();
    std::size_t kept = 0;  // units of the compacted text
    std::size_t joins = 0; // units of the flat text
    unsigned plain = 1;
    // Each unit is written to all three and kept where it belongs: no branch on what it is.
    const auto put = [&](char16_t unit, char16_t lower, unsigned between, unsigned space) {
        out[kept] = unit;
        low[kept] = lower;
        kept += between ^ 1;
        joined[joins] = lower;
        joins += space ^ 1;
    };
    std::size_t i = 0;
#if defined(NEREVO_WIDE_VECTORS)
    if (WideVectors::enabled()) {
        const WideSteps steps = compactAndFlattenWide(text, out, low, joined, removed);
        i = steps.read;
        kept = steps.kept;
        joins = steps.joins;
        plain = steps.plain;
    }
#endif
#if defined(__SSE2__)
    // Eight units a step: what each is, from its neighbours too, told by masks.
    const auto load = [](const char16_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    const __m128i zero = _mm_setzero_si128();
    const auto atMost = [&](__m128i x, short limit) {
        return _mm_cmpeq_epi16(_mm_subs_epu16(x, _mm_set1_epi16(limit)), zero);
    };
    const auto ideograph = [&](__m128i x) {
        return atMost(_mm_sub_epi16(x, _mm_set1_epi16(0x4E00)), 0x9FFF - 0x4E00);
    };
    // One bit per unit.
    const auto bits = [&](__m128i mask) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(mask, zero)));
    };
    const auto lower = [&](__m128i x) {
        const __m128i upper = atMost(_mm_sub_epi16(x, _mm_set1_epi16(u'A')), 25);
        return _mm_or_si128(x, _mm_and_si128(upper, _mm_set1_epi16(32)));
    };
    const auto store = [](char16_t* at, __m128i x) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), x);
    };
    // Short of the last 16 units, so that the eight after any unit of the step can be read.
    for (; i + 16 <= n; i += 8) {
        const __m128i v = load(text.data() + i);
        const __m128i before = i == 0 ? _mm_slli_si128(v, 2) : load(text.data() + i - 1);
        const __m128i ascii =
            _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
        const __m128i caseless = atMost(_mm_sub_epi16(v, _mm_set1_epi16(0x3000)), 0x6FFF);
        const __m128i space = _mm_cmpeq_epi16(v, _mm_set1_epi16(u' '));
        plain &= bits(_mm_or_si128(ascii, caseless)) == 0xFF;
        const unsigned between = bits(_mm_and_si128(
            space, _mm_and_si128(ideograph(before), ideograph(load(text.data() + i + 1)))));
        const unsigned spaces = bits(space);
        const __m128i lowers = lower(v);
        // The compacted text takes the eight at once; a space between ideographs is then
        // written over by the eight after it (few steps hold one).
        store(out + kept, v);
        store(low + kept, lowers);
        std::size_t dropped = 0;
        for (unsigned rest = between; rest != 0; rest &= rest - 1, ++dropped) {
            const auto j = static_cast<std::size_t>(std::countr_zero(rest));
            removed.push_back(i + j);
            const __m128i after = load(text.data() + i + j + 1);
            store(out + kept + j - dropped, after);
            store(low + kept + j - dropped, lower(after));
        }
        kept += 8 - dropped;
        // The flat text, which loses every space, the same way.
        store(joined + joins, lowers);
        std::size_t spaced = 0;
        for (unsigned rest = spaces; rest != 0; rest &= rest - 1, ++spaced) {
            const auto j = static_cast<std::size_t>(std::countr_zero(rest));
            store(joined + joins + j - spaced, lower(load(text.data() + i + j + 1)));
        }
        joins += 8 - spaced;
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = text[i];
        plain &= c < 0x80 || static_cast<char16_t>(c - 0x3000) < 0x7000;
        const bool space = c == u' ';
        const bool between = space && i > 0 && i + 1 < n && utf16::isCJKUnified(text[i - 1]) &&
                             utf16::isCJKUnified(text[i + 1]);
        if (between) {
            removed.push_back(i);
        }
        put(c, static_cast<char16_t>(c | (static_cast<char16_t>(c - u'A') < 26 ? 32 : 0)), between,
            space);
    }
    if (!plain) {
        removed.clear();
        return false;
    }
    compacted.resize(kept);
    lowered.resize(kept);
    flat.resize(joins);
    return true;
}

std::u16string compactByClusters(std::u16string_view text, std::pmr::vector<std::size_t>* removed) {
    const auto ideograph = [](const std::optional<std::u16string_view>& cluster) {
        if (!cluster) {
            return false;
        }
        const std::optional<char32_t> scalar = utf16::singleScalar(*cluster);
        return scalar && utf16::isCJKUnified(*scalar);
    };
    std::u16string out;
    out.reserve(text.size());
    utf16::Graphemes walker(text);
    std::optional<std::u16string_view> previous;
    std::optional<std::u16string_view> current = walker.next();
    while (current) {
        std::optional<std::u16string_view> next = walker.next();
        if (*current != u" " || !ideograph(previous) || !ideograph(next)) {
            out.append(*current);
        } else if (removed) {
            removed->push_back(static_cast<std::size_t>(current->data() - text.data()));
        }
        previous = current;
        current = next;
    }
    return out;
}

} // namespace

void StockRecognizer::Work::makeCompacted(std::u16string_view normalized) {
    compactedMade = true;
    if (!lowered) {
        lowered.emplace();
    }
    if (compactAndFlatten(normalized, compacted, *lowered, flat, removed)) {
        flatMade = true;
        return;
    }
    compacted = compact(normalized, removed);
    lowered = utf16::toLowerByUnits(compacted);
}

std::u16string StockRecognizer::compactCJKSpaces(std::u16string_view text) {
    // As the name pass makes it.
    Work work;
    work.makeCompacted(text);
    return std::move(work.compacted);
}

} // namespace nerevo
