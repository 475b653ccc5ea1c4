#include "recognition/TextNormalizer.h"

#include "core/WideVectors.h"
#include "recognition/RecognitionWordTables.h"
#include "recognition/TraditionalToSimplifiedTable.h"
#include "recognition/Utf16.h"

#include <array>
#include <cstdint>

#if defined(NEREVO_WIDE_VECTORS)
#include <immintrin.h>
#endif

namespace nerevo::TextNormalizer {

namespace {

// Format characters that a copy picks up from rich text and that carry no letter.
bool isInvisible(char32_t c) {
    return c == 0x00AD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           c == 0x2060 || c == 0xFEFF;
}

char32_t foldScalar(char32_t c) {
    if (c == 0x3000) {
        return u' ';
    }
    if (c >= 0xFF01 && c <= 0xFF5E) {
        return c - 0xFF01 + 0x21;
    }
    return c;
}

// Brackets, quotes and separators, which all become a space. Full-width forms in the folding
// range are tested after folding, so only their ASCII counterparts decide (the full-width
// hyphen-minus survives as '-').
bool isBracketOrSeparator(char32_t c) {
    switch (c) {
    // clang-format off
    // brackets and quotes
    case 0x300A: case 0x300B: case 0x3010: case 0x3011: case 0x3008: case 0x3009:
    case 0x300C: case 0x300D: case 0x300E: case 0x300F: case 0xFF08: case 0xFF09:
    case u'(': case u')': case u'[': case u']': case u'{': case u'}': case 0xFF1C:
    case 0xFF1E: case 0x201C: case 0x201D: case 0x2018: case 0x2019: case u'"':
    case u'\'': case u'`':
    // separators
    case 0x3001: case 0xFF0C: case u',': case 0x3002: case u';': case 0xFF1B: case u':':
    case 0xFF1A: case u'!': case 0xFF01: case u'?': case 0xFF1F: case u'~': case 0xFF5E:
    case 0x2014: case 0xFF0D: case u'_': case u'/': case u'\\': case u'|': case u'+':
    case u'*': case u'&': case u'#': case u'@': case u'$': case u'%': case u'^': case u'=':
    case 0x3000: case u'\t': case 0x000B: case 0x000C:
        // clang-format on
        return true;
    default:
        return false;
    }
}

void appendCodePoint(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
}

// The first code point of a non-empty cluster.
char32_t firstCodePoint(std::u16string_view cluster) {
    if (cluster.size() >= 2) {
        if (auto single = utf16::singleScalar(cluster.substr(0, 2))) {
            return *single;
        }
    }
    return cluster[0];
}

// The merged map as a table over the ideograph block, where its keys lie, so that the walk
// over a text costs an index per character instead of a hash look-up. Read from the pair
// texts themselves, the additional pairs last, as GeneratedRecognitionTables::characterMap
// merges them, without building that map.
class SimplifiedForms {
public:
    SimplifiedForms() {
        const auto take = [&](char32_t key, char32_t value) {
            const bool inTable = utf16::isCJKUnified(key);
            if (inTable) {
                table_[key - kFirst] = 0;
            }
            others_.erase(key);
            if (inTable && value <= 0xFFFF && value != 0) {
                table_[key - kFirst] = static_cast<char16_t>(value);
            } else {
                others_.insert_or_assign(key, value);
            }
        };
        forEachPair(TraditionalToSimplifiedTable::pairs, take);
        forEachPair(GeneratedRecognitionTables::extraTraditionalPairs, take);
    }

    char32_t operator()(char32_t c) const {
        if (utf16::isCJKUnified(c)) {
            const char16_t mapped = table_[c - kFirst];
            return mapped != 0 ? mapped : c;
        }
        if (others_.empty()) {
            return c;
        }
        const auto found = others_.find(c);
        return found == others_.end() ? c : found->second;
    }

private:
    static constexpr char32_t kFirst = 0x4E00;
    std::array<char16_t, 0x9FFF - 0x4E00 + 1> table_{}; // 0: not mapped
    CharacterMap others_;
};

const SimplifiedForms& simplifiedForms() {
    static const SimplifiedForms forms;
    return forms;
}

} // namespace

std::u16string foldFullWidth(std::u16string_view cluster) {
    if (auto single = utf16::singleScalar(cluster)) {
        std::u16string out;
        appendCodePoint(out, foldScalar(*single));
        return out;
    }
    return std::u16string(cluster);
}

std::u16string collapseWhitespace(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    bool previousWasSpace = false;
    const auto take = [&](std::u16string_view cluster) {
        if (utf16::isWhiteSpace(firstCodePoint(cluster))) {
            if (!out.empty() && !previousWasSpace) {
                out.push_back(u' ');
            }
            previousWasSpace = true;
        } else {
            out.append(cluster);
            previousWasSpace = false;
        }
    };
    if (utf16::allStandAlone(text)) {
        // Every unit a cluster; carriage return plus line feed is white space either way.
        for (std::size_t i = 0; i < text.size(); ++i) {
            take(text.substr(i, 1));
        }
    } else {
        utf16::Graphemes clusters(text);
        while (auto cluster = clusters.next()) {
            take(*cluster);
        }
    }
    if (!out.empty() && out.back() == u' ') {
        out.pop_back();
    }
    return out;
}

namespace {

// What the one-pass normaliser writes for each BMP unit: the unit it becomes, a space (which
// the white-space step collapses), nothing, or a mark that the text needs the cluster walk.
// One look-up per unit instead of the tests of every step.
class UnitForms {
public:
    static constexpr char16_t kDrop = 0xDC00;     // an invisible format character
    static constexpr char16_t kClusters = 0xD800; // the unit, or what it becomes, joins others

    UnitForms() {
        const SimplifiedForms& simplified = simplifiedForms();
        for (std::size_t i = 0; i < kUnits; ++i) {
            const auto unit = static_cast<char16_t>(i);
            char32_t c = unit;
            if (utf16::isCJKUnified(unit)) {
                // A third of the table: ideographs stand alone and are neither invisible,
                // folded nor separators.
                c = simplified(unit);
            } else if (!utf16::standsAlone(unit)) {
                forms_[i] = kClusters;
                continue;
            } else if (isInvisible(unit)) {
                forms_[i] = kDrop;
                continue;
            } else {
                const char32_t folded = foldScalar(unit);
                c = isBracketOrSeparator(folded) ? U' ' : simplified(folded);
            }
            if (utf16::isWhiteSpace(c)) {
                forms_[i] = u' ';
            } else if (c > 0xFFFF || (c != unit && !utf16::standsAlone(static_cast<char16_t>(c)))) {
                forms_[i] = kClusters;
            } else {
                forms_[i] = static_cast<char16_t>(c);
            }
        }
    }

    char16_t formOf(char16_t unit) const { return forms_[unit]; }
    const char16_t* forms() const { return forms_.data(); }

private:
    static constexpr std::size_t kUnits = 0x10000;
    // One more than the units, so that a four-byte read at the last one stays inside.
    std::array<char16_t, kUnits + 1> forms_{};
};

const UnitForms& unitForms() {
    static const UnitForms forms;
    return forms;
}

#if defined(NEREVO_WIDE_VECTORS)

// normalizeUnits' loop over 32 units a step from the text's start, the forms gathered from the
// table at once and the units kept compressed together. It stops before a step that drops a
// unit (rare: the spaces around one are not told by their neighbours) and at the last 32
// units; where it stopped, with `clusters` set when a form needs the cluster walk.
// Where the steps stopped, returned rather than written through references, so that the loop
// after them keeps its own in registers.
struct WideSteps {
    std::size_t read = 0;
    char16_t* next = nullptr;
    bool previousWasSpace = true;
    bool clusters = false;
};

NEREVO_WIDE_TARGET WideSteps normalizeUnitsWide(const char16_t* forms, std::u16string_view text,
                                                char16_t* next) {
    const char16_t* const s = text.data();
    bool previousWasSpace = true; // no space at the start
    std::size_t i = 0;
    for (; i + 32 <= text.size(); i += 32) {
        // The even units and the odd ones, each as the low half of a four-byte lane; each
        // four-byte read of the table holds the unit's form in its low half.
        const __m512i units = _mm512_loadu_si512(s + i);
        const __m512i halves = _mm512_set1_epi32(0xFFFF);
        const __m512i zero = _mm512_setzero_si512();
        const __m512i even =
            _mm512_mask_i32gather_epi32(zero, 0xFFFF, _mm512_and_si512(units, halves), forms, 2);
        const __m512i odd = _mm512_mask_i32gather_epi32(
            zero, 0xFFFF, _mm512_and_si512(_mm512_bsrli_epi128(units, 2), halves), forms, 2);
        const __m512i form = _mm512_mask_blend_epi16(0xAAAAAAAA, even, _mm512_bslli_epi128(odd, 2));
        if (_mm512_cmpeq_epi16_mask(
                form, _mm512_set1_epi16(static_cast<short>(UnitForms::kClusters))) != 0) {
            return {i, next, previousWasSpace, true};
        }
        if (_mm512_cmpeq_epi16_mask(form,
                                    _mm512_set1_epi16(static_cast<short>(UnitForms::kDrop))) != 0) {
            return {i, next, previousWasSpace, false};
        }
        // A space is kept after anything but a space.
        const auto space =
            static_cast<unsigned>(_mm512_cmpeq_epi16_mask(form, _mm512_set1_epi16(u' ')));
        const auto keep =
            static_cast<__mmask32>(~(space & ((space << 1) | (previousWasSpace ? 1u : 0u))));
        _mm512_storeu_si512(next, _mm512_maskz_compress_epi16(keep, form));
        next += __builtin_popcount(keep);
        previousWasSpace = (space >> 31) != 0;
    }
    return {i, next, previousWasSpace, false};
}

#endif

// normalize for a text whose every unit stands alone, in one pass: each unit (carriage return
// plus line feed excepted, which is white space either way) is a cluster, and so is each unit
// the first step writes, so the white-space step can run on them as they come. False, with
// nothing of use in `out`, when a unit, or what it becomes, would not stand alone.
bool normalizeUnits(std::u16string_view text, std::u16string& out) {
    const UnitForms& forms = unitForms();
    out.assign(text.size(), u'\0');
    char16_t* const begin = out.data();
    char16_t* next = begin;
    bool previousWasSpace = true; // no space at the start
    bool clusters = false;
    std::size_t wide = 0;
#if defined(NEREVO_WIDE_VECTORS)
    if (WideVectors::enabled()) {
        const WideSteps steps = normalizeUnitsWide(forms.forms(), text, begin);
        if (steps.clusters) {
            return false;
        }
        wide = steps.read;
        next = steps.next;
        previousWasSpace = steps.previousWasSpace;
    }
#endif
    for (const char16_t unit : text.substr(wide)) {
        // No branch on what the unit is, which changes every few units in market text: each form
        // is written, and kept when it is a unit, or a space after something else.
        const char16_t form = forms.formOf(unit);
        const bool space = form == u' ';
        const bool mark = form == UnitForms::kDrop || form == UnitForms::kClusters;
        *next = form;
        next += !mark && !(space && previousWasSpace);
        previousWasSpace = mark ? previousWasSpace : space;
        clusters |= form == UnitForms::kClusters;
    }
    if (clusters) {
        return false;
    }
    if (next != begin && next[-1] == u' ') {
        --next;
    }
    out.resize(static_cast<std::size_t>(next - begin));
    return true;
}

} // namespace

std::u16string normalize(std::u16string_view text) {
    std::u16string out;
    normalize(text, out);
    return out;
}

void normalize(std::u16string_view text, std::u16string& out) {
    // What most text is.
    if (normalizeUnits(text, out)) {
        return;
    }
    const SimplifiedForms& simplified = simplifiedForms();
    std::u16string buffer;
    buffer.reserve(text.size());
    const auto take = [&](std::u16string_view cluster) {
        const std::optional<char32_t> single = utf16::singleScalar(cluster);
        if (!single) {
            // Only carriage return plus line feed, of all multi-code-point clusters, is a
            // separator; the others are neither folded nor mapped.
            if (cluster == u"\r\n") {
                buffer.push_back(u' ');
            } else {
                buffer.append(cluster);
            }
            return;
        }
        if (isInvisible(*single)) {
            return;
        }
        const char32_t folded = foldScalar(*single);
        if (isBracketOrSeparator(folded)) {
            buffer.push_back(u' ');
            return;
        }
        appendCodePoint(buffer, simplified(folded));
    };
    {
        utf16::Graphemes clusters(text);
        while (auto cluster = clusters.next()) {
            take(*cluster);
        }
    } // the walker goes before the white-space pass borrows the thread's break iterator
    out = collapseWhitespace(buffer);
}

} // namespace nerevo::TextNormalizer
