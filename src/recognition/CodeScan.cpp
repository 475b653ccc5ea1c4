#include "recognition/CodeScan.h"

#include "recognition/RecognitionWordTables.h"
#include "recognition/StockCodeRules.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace nerevo::CodeScan {

namespace {

constexpr std::u16string_view kUnitCharacters = u"年月日页号条款版次度级周秒分时";

struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
    bool present() const { return end > start; }
};

// A generous stand-in for the patterns' \s: every White_Space character and the information
// separators.
inline bool spaceLike(char16_t c) {
    return utf16::isWhiteSpace(c) || (c >= 0x1C && c <= 0x1F);
}

inline std::size_t spacesForward(std::u16string_view text, std::size_t i) {
    while (i < text.size() && spaceLike(text[i])) {
        ++i;
    }
    return i;
}

inline std::size_t spacesBackward(std::u16string_view text, std::size_t i) {
    while (i > 0 && spaceLike(text[i - 1])) {
        --i;
    }
    return i;
}

// The end of an optional suffix tag after position i: spaces, a dot, spaces, two units.
inline std::size_t suffixEnd(std::u16string_view text, std::size_t i) {
    const std::size_t dot = spacesForward(text, i);
    if (dot >= text.size() || text[dot] != u'.') {
        return i;
    }
    return std::min(text.size(), spacesForward(text, dot + 1) + 2);
}

// Which units of a text are ASCII digits, which are capitals and where an HK tag begins: a bit
// per unit, 64 units to a word. The bits are set sixteen units at a time, and the regions are
// then read from the runs of bits, with no unit tested twice and no loop per run.
class UnitClasses {
public:
    UnitClasses(std::u16string_view text, std::pmr::memory_resource* memory)
        : words_((text.size() + 63) / 64)
        , bits_(4 * words_, memory)
        , digits_(bits_.data(), words_)
        , capitals_(bits_.data() + words_, words_)
        , tags_(bits_.data() + 2 * words_, words_) {
        // The K of a tag, kept apart until the tags are known.
        const std::span<std::uint64_t> k(bits_.data() + 3 * words_, words_);
        const std::size_t n = text.size();
        std::size_t i = 0;
#if defined(__SSE2__)
        // Packed to bytes, every ASCII unit keeps its value and every other becomes 0 or 255,
        // which is none of them; the Kelvin sign is looked for among the units themselves.
        const __m128i zero = _mm_setzero_si128();
        const __m128i kelvin = _mm_set1_epi16(0x212A);
        for (; i + 16 <= n; i += 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            const __m128i high =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 8));
            const __m128i v = _mm_packus_epi16(low, high);
            const auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
            const auto within = [&](char first, char span) {
                return _mm_cmpeq_epi8(
                    _mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8(first)), _mm_set1_epi8(span)),
                    zero);
            };
            const auto bits = [](__m128i mask) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(mask)));
            };
            const std::size_t word = i / 64;
            const unsigned shift = i % 64;
            digits_[word] |= bits(within('0', 9)) << shift;
            capitals_[word] |= bits(within('A', 25)) << shift;
            tags_[word] |= bits(_mm_or_si128(is('H'), is('h'))) << shift;
            const __m128i kelvins =
                _mm_packs_epi16(_mm_cmpeq_epi16(low, kelvin), _mm_cmpeq_epi16(high, kelvin));
            k[word] |= bits(_mm_or_si128(_mm_or_si128(is('K'), is('k')), kelvins)) << shift;
        }
#endif
        for (; i < n; ++i) {
            const char16_t c = text[i];
            const std::uint64_t bit = std::uint64_t{1} << (i % 64);
            digits_[i / 64] |= utf16::isAsciiDigit(c) ? bit : 0;
            capitals_[i / 64] |= utf16::isAsciiUpper(c) ? bit : 0;
            tags_[i / 64] |= c == u'H' || c == u'h' ? bit : 0;
            k[i / 64] |= c == u'K' || c == u'k' || c == 0x212A ? bit : 0;
        }
        // Case-insensitive matching also takes the Kelvin sign for K.
        for (std::size_t w = 0; w < tags_.size(); ++w) {
            tags_[w] &= k[w] >> 1 | (w + 1 < k.size() ? k[w + 1] << 63 : 0);
        }
    }

    // Calls visit(start, end) for each run of digits or of capitals.
    template <class Visit>
    void forEachDigitRun(Visit visit) const {
        forEachRun(digits_, visit);
    }
    template <class Visit>
    void forEachCapitalRun(Visit visit) const {
        forEachRun(capitals_, visit);
    }
    // Calls visit(i) for each i where an HK tag begins.
    template <class Visit>
    void forEachTag(Visit visit) const {
        for (std::size_t w = 0; w < tags_.size(); ++w) {
            for (std::uint64_t word = tags_[w]; word != 0; word &= word - 1) {
                visit(w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
            }
        }
    }

private:
    template <class Visit>
    static void forEachRun(std::span<const std::uint64_t> bits, Visit visit) {
        const std::size_t words = bits.size();
        if (words == 0) {
            return;
        }
        std::size_t w = 0;
        std::uint64_t word = bits[0];
        for (;;) {
            while (word == 0) {
                if (++w == words) {
                    return;
                }
                word = bits[w];
            }
            const std::size_t start = w * 64 + static_cast<std::size_t>(std::countr_zero(word));
            // The run ends at the first clear bit from its start, perhaps in a later word.
            std::uint64_t clear = ~word & ~std::uint64_t{0} << (start % 64);
            while (clear == 0) {
                if (++w == words) {
                    visit(start, words * 64);
                    return;
                }
                word = bits[w];
                clear = ~word;
            }
            const std::size_t end = w * 64 + static_cast<std::size_t>(std::countr_zero(clear));
            visit(start, end);
            word &= ~std::uint64_t{0} << (end % 64);
        }
    }

    std::size_t words_;
    std::pmr::vector<std::uint64_t> bits_;
    std::span<std::uint64_t> digits_;
    std::span<std::uint64_t> capitals_;
    std::span<std::uint64_t> tags_;
};

// Whether the text is a whole identifier: one to six letters, then two or more groups of a
// hyphen or underscore and one to eight letters or digits, perhaps before one line end.
bool isIdentifier(std::u16string_view text) {
    if (text.size() >= 2 && text.substr(text.size() - 2) == u"\r\n") {
        text.remove_suffix(2);
    } else if (!text.empty() &&
               std::u16string_view(u"\n\v\f\r\u0085\u2028\u2029").find(text.back()) !=
                   std::u16string_view::npos) {
        text.remove_suffix(1);
    }
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && utf16::isAsciiLetter(text[i])) {
        ++i;
    }
    if (i == 0 || i > 6) {
        return false;
    }
    std::size_t groups = 0;
    while (i < n) {
        if (text[i] != u'-' && text[i] != u'_') {
            return false;
        }
        const std::size_t start = ++i;
        while (i < n && utf16::isAsciiLetterOrDigit(text[i])) {
            ++i;
        }
        if (i == start || i - start > 8) {
            return false;
        }
        ++groups;
    }
    return groups >= 2;
}

// The finding patterns, in the order their matches are listed in when they start together and
// are as long.
enum Pattern { aSharePattern, hongKongPattern, suffixedPattern, prefixedPattern, tickerPattern };

// A match as it is found and ordered: spans of the text, no strings yet. The strings of the
// CodeMatch are made once, in order.
struct Found {
    using List = std::pmr::vector<Found>;

    Span whole;
    Span code;
    // Zeros before the code's digits: a short Hong Kong code is padded to five.
    std::size_t padding = 0;
    QuoteMarket market = QuoteMarket::unknown;
    SecurityKind kind = SecurityKind::a;
    // Among matches that start together and are as long, that of the earlier pattern first.
    Pattern pattern = aSharePattern;
};

// graphemeCount, without the walker for the spans that are nearly all: digits, letters, dots
// and spaces, where only carriage return plus line feed joins two units.
std::size_t clusterCount(std::u16string_view span) {
    if (!utf16::allStandAlone(span)) {
        return utf16::graphemeCount(span);
    }
    std::size_t count = span.size();
    for (std::size_t i = 1; i < span.size(); ++i) {
        count -= span[i - 1] == u'\r' && span[i] == u'\n';
    }
    return count;
}

// Appends toUtf8 of the span of the text. Codes and their tags are nearly always ASCII, whose
// units are their bytes, and at most eight units: those are packed to bytes eight at a time,
// with no loop whose length varies from one code to the next.
void appendUtf8(std::string& out, std::u16string_view text, Span span) {
    const std::u16string_view part = text.substr(span.start, span.end - span.start);
#if defined(__SSE2__)
    if (part.size() <= 8 && span.start + 8 <= text.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(part.data()));
        // Two bits for each unit below 0x80.
        const auto ascii = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x80)), _mm_setzero_si128())));
        const unsigned wanted = (1u << (2 * part.size())) - 1;
        if ((ascii & wanted) == wanted) {
            alignas(16) char bytes[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(v, v));
            out.append(bytes, part.size());
            return;
        }
    }
#endif
    const std::size_t at = out.size();
    out.resize(at + part.size());
    char16_t all = 0;
    for (std::size_t i = 0; i < part.size(); ++i) {
        all |= part[i];
        out[at + i] = static_cast<char>(part[i]);
    }
    if (all >= 0x80) {
        out.resize(at);
        out += utf16::toUtf8(part);
    }
}

// The match's strings, made in place.
void fill(CodeMatch& match, std::u16string_view text, const Found& found) {
    match.code.assign(found.padding, '0');
    appendUtf8(match.code, text, found.code);
    match.market = found.market;
    match.kind = found.kind;
    // Most codes are written bare: then the matched text is the code.
    if (found.padding == 0 && found.whole.start == found.code.start &&
        found.whole.end == found.code.end) {
        match.matchedText = match.code;
    } else {
        appendUtf8(match.matchedText, text, found.whole);
    }
    match.position = static_cast<int>(found.whole.start);
}

// The finding patterns, matched by hand as ICU matches them (a test holds the two side by
// side): the whole match, the code, and the prefix and suffix tags when present.
//   aShare           (?<![0-9])(?:(?<pre>SH|SZ|BJ)\s*)?(?<code>[0-9]{6})
//                    (?:\s*\.\s*(?<suf>SH|SZ|SS|BJ))?(?![0-9])                 case-insensitive
//   hk               (?<![0-9])(?:(?<pre>HK)\s*\.?\s*)?(?<code>[08][0-9]{4})
//                    (?:\s*\.\s*(?<suf>HK))?(?![0-9])                          case-insensitive
//   hkPrefixedShort  (?<![0-9])(?:(?<pre>HK)\s*\.?\s*)(?<code>[0-9]{1,5})(?![0-9])  ci
//   hkSuffixedShort  (?<![0-9])(?<code>[0-9]{1,5})\s*\.\s*(?<suf>HK)(?![A-Za-z0-9])  ci
//   us               (?<![A-Za-z0-9.])(?<code>[A-Z]{2,5})(?:\s*\.\s*(?<suf>US))?(?![A-Za-z0-9])
// \s is the White_Space property; a case-insensitive tag matches text whose full case folding
// is the tag's (sſ for s, the Kelvin sign for k, ß for ss); [A-Za-z0-9] without regard to case
// also takes ſ and the Kelvin sign.
struct Match {
    Span whole;
    Span code;
    Span pre;
    Span suf;
};
using Matcher = std::optional<Match> (*)(std::u16string_view text, std::size_t start);

constexpr std::size_t npos = std::u16string_view::npos;

inline std::size_t skipSpaces(std::u16string_view text, std::size_t i) {
    while (i < text.size() && utf16::isWhiteSpace(text[i])) {
        ++i;
    }
    return i;
}

inline bool digitAt(std::u16string_view text, std::size_t i) {
    return i < text.size() && utf16::isAsciiDigit(text[i]);
}

inline bool digitBefore(std::u16string_view text, std::size_t i) {
    return i > 0 && utf16::isAsciiDigit(text[i - 1]);
}

inline std::size_t digitsFrom(std::u16string_view text, std::size_t i) {
    std::size_t end = i;
    while (digitAt(text, end)) {
        ++end;
    }
    return end - i;
}

// [A-Za-z0-9] without regard to case.
bool isCaselessAlnum(char16_t c) {
    return utf16::isAsciiLetterOrDigit(c) || c == 0x017F || c == 0x212A;
}

// The end of the case-insensitive match of `folded` (a lower-case ASCII tag) at i, or npos:
// the full case folding of the text's characters from i must give exactly the tag.
std::size_t foldedAt(std::u16string_view text, std::size_t i, std::u16string_view folded) {
    std::size_t k = 0;
    while (k < folded.size()) {
        if (i >= text.size()) {
            return npos;
        }
        const char16_t c = text[i];
        if (c < 0x80) {
            if ((c >= u'A' && c <= u'Z' ? c + 32 : c) != folded[k]) {
                return npos;
            }
            ++k;
            ++i;
            continue;
        }
        // Only these fold to something that begins with a letter of the tags (s h z b j k):
        // ß ſ ǰ ẖ ẞ, the Kelvin sign and the st ligatures. Everything else fails at once.
        switch (c) {
        case 0x00DF:
        case 0x017F:
        case 0x01F0:
        case 0x1E96:
        case 0x1E9E:
        case 0x212A:
        case 0xFB05:
        case 0xFB06:
            break;
        default:
            return npos;
        }
        const std::size_t units = 1;
        UChar fold[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(fold, 8, text.data() + i, static_cast<int32_t>(units),
                                             U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status) || length <= 0 ||
            folded.substr(k).substr(0, static_cast<std::size_t>(length)) !=
                std::u16string_view(fold, static_cast<std::size_t>(length))) {
            return npos;
        }
        k += static_cast<std::size_t>(length);
        i += units;
    }
    return i;
}

// The first tag that matches at i (no two of them can): its end, or npos.
std::size_t tagAt(std::u16string_view text, std::size_t i,
                  std::span<const std::u16string_view> tags) {
    for (std::u16string_view tag : tags) {
        if (const std::size_t end = foldedAt(text, i, tag); end != npos) {
            return end;
        }
    }
    return npos;
}

// `digits` digits at c (the first of them one of `first`, when given), then an optional suffix
// tag after a dot, then no digit.
std::optional<Match> codeAndSuffix(std::u16string_view text, std::size_t c, std::size_t digits,
                                   std::u16string_view first,
                                   std::span<const std::u16string_view> tags) {
    if (!digitAt(text, c) || (!first.empty() && first.find(text[c]) == npos) ||
        digitsFrom(text, c) < digits) {
        return std::nullopt;
    }
    const std::size_t end = c + digits;
    const std::size_t dot = skipSpaces(text, end);
    if (dot < text.size() && text[dot] == u'.') {
        const std::size_t tag = skipSpaces(text, dot + 1);
        const std::size_t tagEnd = tagAt(text, tag, tags);
        if (tagEnd != npos && !digitAt(text, tagEnd)) {
            return Match{{0, tagEnd}, {c, end}, {}, {tag, tagEnd}};
        }
    }
    if (digitAt(text, end)) {
        return std::nullopt;
    }
    return Match{{0, end}, {c, end}, {}, {}};
}

constexpr std::u16string_view kAShareTags[] = {u"sh", u"sz", u"bj"};
constexpr std::u16string_view kAShareSuffixes[] = {u"sh", u"sz", u"ss", u"bj"};
constexpr std::u16string_view kHongKongTag[] = {u"hk"};

std::optional<Match> matchAShare(std::u16string_view text, std::size_t s) {
    if (digitBefore(text, s)) {
        return std::nullopt;
    }
    // Nearly every match begins with its digits, where no tag can begin.
    if (const std::size_t tagEnd = digitAt(text, s) ? npos : tagAt(text, s, kAShareTags);
        tagEnd != npos) {
        if (auto m = codeAndSuffix(text, skipSpaces(text, tagEnd), 6, {}, kAShareSuffixes)) {
            m->whole.start = s;
            m->pre = {s, tagEnd};
            return m;
        }
    }
    auto m = codeAndSuffix(text, s, 6, {}, kAShareSuffixes);
    if (m) {
        m->whole.start = s;
    }
    return m;
}

// After an HK prefix tag: spaces, perhaps a dot, spaces.
std::size_t afterHongKongPrefix(std::u16string_view text, std::size_t tagEnd) {
    std::size_t i = skipSpaces(text, tagEnd);
    if (i < text.size() && text[i] == u'.') {
        i = skipSpaces(text, i + 1);
    }
    return i;
}

std::optional<Match> matchHongKong(std::u16string_view text, std::size_t s) {
    if (digitBefore(text, s)) {
        return std::nullopt;
    }
    if (const std::size_t tagEnd = digitAt(text, s) ? npos : foldedAt(text, s, u"hk");
        tagEnd != npos) {
        if (auto m =
                codeAndSuffix(text, afterHongKongPrefix(text, tagEnd), 5, u"08", kHongKongTag)) {
            m->whole.start = s;
            m->pre = {s, tagEnd};
            return m;
        }
    }
    auto m = codeAndSuffix(text, s, 5, u"08", kHongKongTag);
    if (m) {
        m->whole.start = s;
    }
    return m;
}

std::optional<Match> matchHongKongPrefixedShort(std::u16string_view text, std::size_t s) {
    if (digitBefore(text, s)) {
        return std::nullopt;
    }
    const std::size_t tagEnd = foldedAt(text, s, u"hk");
    if (tagEnd == npos) {
        return std::nullopt;
    }
    const std::size_t c = afterHongKongPrefix(text, tagEnd);
    const std::size_t digits = digitsFrom(text, c);
    if (digits == 0 || digits > 5) {
        return std::nullopt;
    }
    return Match{{s, c + digits}, {c, c + digits}, {s, tagEnd}, {}};
}

std::optional<Match> matchHongKongSuffixedShort(std::u16string_view text, std::size_t s) {
    if (digitBefore(text, s)) {
        return std::nullopt;
    }
    const std::size_t digits = digitsFrom(text, s);
    if (digits == 0 || digits > 5) {
        return std::nullopt;
    }
    const std::size_t dot = skipSpaces(text, s + digits);
    if (dot >= text.size() || text[dot] != u'.') {
        return std::nullopt;
    }
    const std::size_t tag = skipSpaces(text, dot + 1);
    const std::size_t tagEnd = foldedAt(text, tag, u"hk");
    if (tagEnd == npos || (tagEnd < text.size() && isCaselessAlnum(text[tagEnd]))) {
        return std::nullopt;
    }
    return Match{{s, tagEnd}, {s, s + digits}, {}, {tag, tagEnd}};
}

std::optional<Match> matchTicker(std::u16string_view text, std::size_t s) {
    if (s > 0 && (utf16::isAsciiLetterOrDigit(text[s - 1]) || text[s - 1] == u'.')) {
        return std::nullopt;
    }
    std::size_t end = s;
    while (end < text.size() && utf16::isAsciiUpper(text[end])) {
        ++end;
    }
    if (end - s < 2 || end - s > 5) {
        return std::nullopt;
    }
    const auto free = [&](std::size_t i) {
        return i >= text.size() || !utf16::isAsciiLetterOrDigit(text[i]);
    };
    const std::size_t dot = skipSpaces(text, end);
    if (dot < text.size() && text[dot] == u'.') {
        const std::size_t tag = skipSpaces(text, dot + 1);
        if (text.substr(tag).starts_with(u"US") && free(tag + 2)) {
            return Match{{s, tag + 2}, {s, end}, {}, {tag, tag + 2}};
        }
    }
    if (!free(end)) {
        return std::nullopt;
    }
    return Match{{s, end}, {s, end}, {}, {}};
}

// The letter that a case-insensitive tag match beginning at the unit begins with (the first
// letter of its full case folding), the unit itself for other ASCII, 0 for any other unit.
inline char16_t tagLetterAt(char16_t c) {
    if (c < 0x80) {
        return static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    switch (c) {
    case 0x00DF:
    case 0x017F:
    case 0x1E9E:
    case 0xFB05:
    case 0xFB06:
        return u's';
    case 0x01F0:
        return u'j';
    case 0x1E96:
        return u'h';
    case 0x212A:
        return u'k';
    default:
        return 0;
    }
}

// Units where a match of each pattern can begin: a digit of its code or the first letter of
// its prefix tag. Others are passed over without running the pattern, which would fail there.
bool aShareStart(char16_t c) {
    const char16_t letter = tagLetterAt(c);
    return utf16::isAsciiDigit(c) || letter == u's' || letter == u'b';
}
bool hongKongStart(char16_t c) {
    return utf16::isAsciiDigit(c) || tagLetterAt(c) == u'h';
}
bool hongKongTagStart(char16_t c) {
    return tagLetterAt(c) == u'h';
}
bool digitStart(char16_t c) {
    return utf16::isAsciiDigit(c);
}
bool tickerStart(char16_t c) {
    return utf16::isAsciiUpper(c);
}

// A finding pattern and where its matches can begin.
struct Finder {
    Matcher match;
    bool (*canStart)(char16_t);
};

constexpr Finder kAShare{matchAShare, aShareStart};
constexpr Finder kHongKong{matchHongKong, hongKongStart};
constexpr Finder kHongKongPrefixedShort{matchHongKongPrefixedShort, hongKongTagStart};
constexpr Finder kHongKongSuffixedShort{matchHongKongSuffixedShort, digitStart};
constexpr Finder kTicker{matchTicker, tickerStart};

// Where each pattern can match: intervals around the digits, tags and capitals that every
// match contains, wide enough for every tag, dot and space the pattern allows around them.
// A pattern runs only inside its intervals, with its look-arounds seeing the whole text, which
// finds what a run over the whole text finds at a fraction of the cost.
//
// One pattern's search, over its regions as the runs of the text are found: a pattern's regions
// come in the order of their starts, each search resumes after the previous match, and a region
// that overlaps those searched goes on where they ended. So the matches, in text order, are
// those of one search over the merged regions. The finder is a constant, so that its tests are
// inlined into the walk.
template <const Finder& finder>
class Search {
public:
    template <class Visit>
    void over(std::u16string_view text, Span region, Visit visit) {
        for (std::size_t s = std::max({region.start, next_, searched_}); s < region.end;) {
            if (!finder.canStart(text[s])) {
                ++s;
                continue;
            }
            if (const std::optional<Match> m = finder.match(text, s)) {
                visit(*m);
                next_ = m->whole.end;
                s = next_;
            } else {
                ++s;
            }
        }
        searched_ = std::max(searched_, region.end);
    }

private:
    std::size_t next_ = 0;
    std::size_t searched_ = 0;
};

std::optional<QuoteMarket> tagMarket(std::u16string_view text, Span tag) {
    if (!tag.present()) {
        return std::nullopt;
    }
    return marketForTag(text.substr(tag.start, tag.end - tag.start));
}

// Whether the text before a position ends in 第 and white space: 第600519 is a page number.
inline bool endsInOrdinal(std::u16string_view text, std::size_t before) {
    while (before > 0 && utf16::isWhiteSpace(text[before - 1])) {
        --before;
    }
    return before > 0 && text[before - 1] == u'第';
}

// Where the HK tags written after accepted codes start (00700.HK): such a tag closes its code
// and is never also the prefix of the number after it (00700.HK 388 is a code and a price).
using SuffixTags = std::pmr::vector<std::size_t>;

void noteSuffixTag(const Match& match, SuffixTags* tags) {
    if (tags && match.suf.present()) {
        tags->push_back(match.suf.start);
    }
}

// The market and kind of a scanned code, by StockCodeRules::market and kindForCode. Each finder
// knows what its codes are made of (six ASCII digits, five from 0 or 8, two to five capitals),
// so only what the code itself decides is looked at: the code-prefix table, read once for both,
// for six digits; Hong Kong for five; a ticker for capitals.
struct Classified {
    QuoteMarket market;
    SecurityKind kind;
};
using Classify = std::optional<Classified> (*)(std::u16string_view code);

std::optional<Classified> classifySixDigits(std::u16string_view code) {
    const CodePrefix* row = GeneratedRecognitionTables::codePrefixFor(code);
    if (!row) {
        return std::nullopt;
    }
    return Classified{row->market, row->kind};
}
std::optional<Classified> classifyHongKong(std::u16string_view) {
    return Classified{QuoteMarket::hk, SecurityKind::hk};
}
std::optional<Classified> classifyTicker(std::u16string_view) {
    return Classified{QuoteMarket::us, SecurityKind::us};
}

// Whether a unit is one of kUnitCharacters. They lie between 分 and 页, and few units that
// follow a code share the low six bits of one of them.
bool isUnitCharacter(char16_t c) {
    constexpr std::uint64_t lowBits = [] {
        std::uint64_t bits = 0;
        for (char16_t unit : kUnitCharacters) {
            bits |= std::uint64_t{1} << (unit & 63);
        }
        return bits;
    }();
    return c >= u'分' && c <= u'页' && (lowBits >> (c & 63) & 1) != 0 &&
           kUnitCharacters.find(c) != std::u16string_view::npos;
}

// A digit code, tagged Hong Kong code or ticker, unless a rule refuses it.
template <Classify classify>
void takeFull(std::u16string_view text, const Match& m, Pattern pattern, Found::List& found,
              SuffixTags* suffixTags = nullptr) {
    const Span whole = m.whole;
    const std::u16string_view code = text.substr(m.code.start, m.code.end - m.code.start);
    const std::optional<Classified> classified = classify(code);
    if (!classified) {
        return;
    }
    const std::optional<QuoteMarket> baseMarket = classified->market;
    const SecurityKind kind = classified->kind;
    if (kind == SecurityKind::us) {
        if (AcronymBlocklist::contains(code) || UsCodeBlocklist::contains(code) ||
            isGluedTicker(text, whole.start, whole.end - whole.start)) {
            return;
        }
    }
    // An explicit tag wins over the code-prefix table: SZ600519 is listed as `sz`.
    std::optional<QuoteMarket> market = tagMarket(text, m.pre);
    if (!market) {
        market = tagMarket(text, m.suf);
    }
    if (kind != SecurityKind::us) {
        if (whole.end < text.size() && isUnitCharacter(text[whole.end])) {
            return;
        }
        if (endsInOrdinal(text, whole.start)) {
            return;
        }
    }
    found.push_back({whole, m.code, 0, market.value_or(*baseMarket), kind, pattern});
    noteSuffixTag(m, suffixTags);
}

// A Hong Kong code of one to four digits behind HK or before .HK. A prefix tag that closes an
// earlier code (in `suffixTags`) is not taken; the tags of suffixed codes are added to it.
void takeShortHongKong(std::u16string_view text, const Match& m, Pattern pattern,
                       Found::List& found, SuffixTags& suffixTags) {
    const Span codeSpan = m.code;
    if (codeSpan.end - codeSpan.start >= 5) {
        return;
    }
    // 62.3 is a price, not the code 00062.
    if (codeSpan.end + 1 < text.size() && text[codeSpan.end] == u'.' &&
        utf16::isAsciiDigit(text[codeSpan.end + 1])) {
        return;
    }
    if (m.pre.present() &&
        std::find(suffixTags.begin(), suffixTags.end(), m.pre.start) != suffixTags.end()) {
        return;
    }
    std::u16string code(5 - (codeSpan.end - codeSpan.start), u'0');
    code.append(text.substr(codeSpan.start, codeSpan.end - codeSpan.start));
    if ((code[0] != u'0' && code[0] != u'8') ||
        !StockCodeRules::market(std::u16string_view(code))) {
        return;
    }
    found.push_back({m.whole, codeSpan, code.size() - (codeSpan.end - codeSpan.start),
                     QuoteMarket::hk, SecurityKind::hk, pattern});
    noteSuffixTag(m, &suffixTags);
}

bool isGlue(char16_t c) {
    return c == u'-' || c == u'/' || c == u'_';
}

} // namespace

std::vector<CodeMatch> scan(std::u16string_view text, bool excludeUSTickers) {
    if (text.empty()) {
        return {};
    }
    // What a capture needs lives on the stack; a longer text takes more from the heap.
    std::array<std::byte, 4096> buffer;
    std::pmr::monotonic_buffer_resource memory(buffer.data(), buffer.size());
    Found::List found(&memory);
    found.reserve(8);
    SuffixTags suffixTags(&memory);
    Search<kAShare> aShare;
    Search<kHongKong> hongKong;
    Search<kHongKongSuffixedShort> suffixed;
    Search<kHongKongPrefixedShort> prefixed;
    Search<kTicker> tickers;
    const UnitClasses classes(text, &memory);
    // Every run of digits comes before the tags, so that the tags closing full Hong Kong codes
    // are known before a short code is taken behind one.
    classes.forEachDigitRun([&](std::size_t i, std::size_t end) {
        if (end - i == 6) {
            // Six digits, with SH, SZ or BJ and spaces before.
            const std::size_t tag = spacesBackward(text, i);
            aShare.over(text, {tag >= 2 ? tag - 2 : 0, suffixEnd(text, end)}, [&](const Match& m) {
                takeFull<classifySixDigits>(text, m, aSharePattern, found);
            });
        } else if (end - i == 5 && (text[i] == u'0' || text[i] == u'8')) {
            // Five digits beginning with 0 or 8, with HK, spaces, a dot and spaces before.
            std::size_t tag = spacesBackward(text, i);
            if (tag > 0 && text[tag - 1] == u'.') {
                tag = spacesBackward(text, tag - 1);
            }
            hongKong.over(
                text, {tag >= 2 ? tag - 2 : 0, suffixEnd(text, end)}, [&](const Match& m) {
                    takeFull<classifyHongKong>(text, m, hongKongPattern, found, &suffixTags);
                });
        }
    });
    classes.forEachTag([&](std::size_t i) {
        // The digits before a dot before the tag, searched first, so that the tag is known to
        // close a code before it is read as the prefix of the number after it.
        std::size_t start = spacesBackward(text, i);
        if (start > 0 && text[start - 1] == u'.') {
            start = spacesBackward(text, start - 1);
            while (start > 0 && utf16::isAsciiDigit(text[start - 1])) {
                --start;
            }
            suffixed.over(text, {start, i + 2}, [&](const Match& m) {
                takeShortHongKong(text, m, suffixedPattern, found, suffixTags);
            });
        }
        // The digits after the tag.
        const std::size_t n = text.size();
        std::size_t digits = spacesForward(text, i + 2);
        if (digits < n && text[digits] == u'.') {
            digits = spacesForward(text, digits + 1);
        }
        while (digits < n && utf16::isAsciiDigit(text[digits])) {
            ++digits;
        }
        prefixed.over(text, {i, std::max(digits, i + 2)}, [&](const Match& m) {
            takeShortHongKong(text, m, prefixedPattern, found, suffixTags);
        });
    });
    // Tickers would all be dropped.
    if (!excludeUSTickers) {
        classes.forEachCapitalRun([&](std::size_t i, std::size_t end) {
            // Two capitals or more.
            if (end - i >= 2) {
                tickers.over(text, {i, suffixEnd(text, end)}, [&](const Match& m) {
                    takeFull<classifyTicker>(text, m, tickerPattern, found);
                });
            }
        });
    }
    // Lengths in characters are counted only for the few matches that start together.
    const auto before = [text](const Found& a, const Found& b) {
        if (a.whole.start != b.whole.start) {
            return a.whole.start < b.whole.start;
        }
        const auto graphemes = [text](const Found& f) {
            return clusterCount(text.substr(f.whole.start, f.whole.end - f.whole.start));
        };
        const std::size_t aLength = graphemes(a);
        const std::size_t bLength = graphemes(b);
        return aLength != bLength ? aLength > bLength : a.pattern < b.pattern;
    };
    // A few codes are sorted in place; stable_sort would take a buffer from the heap.
    if (found.size() <= 32) {
        for (std::size_t i = 1; i < found.size(); ++i) {
            for (std::size_t j = i; j > 0 && before(found[j], found[j - 1]); --j) {
                std::swap(found[j], found[j - 1]);
            }
        }
    } else {
        std::stable_sort(found.begin(), found.end(), before);
    }
    std::vector<CodeMatch> matches;
    matches.reserve(found.size());
    for (const Found& f : found) {
        fill(matches.emplace_back(), text, f);
    }
    return matches;
}

namespace {

// Whether sixteen units hold none of the ASCII characters a code marker begins with
// (-&:;<=>{}|\`); always false without SSE2, so that they are looked at one by one. Packed to
// bytes, every ASCII unit keeps its value and every other becomes 0 or 255, which is none.
bool noMarkerIn(const char16_t* at) {
#if defined(__SSE2__)
    const __m128i v = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8)));
    const __m128i zero = _mm_setzero_si128();
    const auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const auto within = [&](char first, char span) {
        return _mm_cmpeq_epi8(
            _mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8(first)), _mm_set1_epi8(span)), zero);
    };
    const __m128i any =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(is('-'), is('&')), _mm_or_si128(is('\\'), is('`'))),
                     _mm_or_si128(within(':', 4), within('{', 2)));
    return _mm_movemask_epi8(any) == 0;
#else
    (void)at;
    return false;
#endif
}

} // namespace

bool looksLikeCodeText(std::u16string_view text) {
    if (text.empty()) {
        return false;
    }
    if (isIdentifier(text)) {
        return true;
    }
    // The markers "://", "--", "&&", "==" and "=>", the characters {};<>|\` and a command
    // flag (a hyphen at the start or after white space, then a letter: ls -l) in one pass;
    // every rule gives the same answer, so their order does not matter.
    // The ASCII characters that begin a marker; most text holds none of them.
    constexpr std::uint64_t markers = (std::uint64_t{1} << '-') | (std::uint64_t{1} << '&') |
                                      (std::uint64_t{1} << ':') | (std::uint64_t{1} << ';') |
                                      (std::uint64_t{1} << '<') | (std::uint64_t{1} << '=') |
                                      (std::uint64_t{1} << '>');
    constexpr std::uint64_t highMarkers =
        (std::uint64_t{1} << ('{' - 64)) | (std::uint64_t{1} << ('}' - 64)) |
        (std::uint64_t{1} << ('|' - 64)) | (std::uint64_t{1} << ('\\' - 64)) |
        (std::uint64_t{1} << ('`' - 64));
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Most text holds none: sixteen units are passed over at once.
        while (i + 16 <= text.size() && noMarkerIn(text.data() + i)) {
            i += 16;
        }
        if (i == text.size()) {
            break;
        }
        const char16_t unit = text[i];
        if (unit >= 128 || ((unit < 64 ? markers >> unit : highMarkers >> (unit - 64)) & 1) == 0) {
            continue;
        }
        const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
        switch (unit) {
        case u'{':
        case u'}':
        case u';':
        case u'<':
        case u'>':
        case u'|':
        case u'\\':
        case u'`':
            return true;
        case u':':
            if (next == u'/' && i + 2 < text.size() && text[i + 2] == u'/') {
                return true;
            }
            break;
        case u'-':
            if (next == u'-' ||
                (utf16::isAsciiLetter(next) && (i == 0 || utf16::isWhiteSpace(text[i - 1])))) {
                return true;
            }
            break;
        case u'&':
            if (next == u'&') {
                return true;
            }
            break;
        case u'=':
            if (next == u'=' || next == u'>') {
                return true;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

std::optional<SecurityKind> kindForCode(std::u16string_view code) {
    // Digits alone, or capitals alone, are their own normal form; the scanner's codes are.
    if (utf16::isAsciiDigits(code)) {
        if (code.size() == 5) {
            return SecurityKind::hk;
        }
        if (code.size() == 6) {
            if (const CodePrefix* row = GeneratedRecognitionTables::codePrefixFor(code)) {
                return row->kind;
            }
        }
        return std::nullopt;
    }
    if (utf16::isAsciiCapitals(code)) {
        // Capitals have no numeric value and are a character each.
        return code.size() >= 2 && code.size() <= 5 ? std::optional(SecurityKind::us)
                                                    : std::nullopt;
    }
    const std::u16string text = StockCodeRules::normalize(code);
    if (text.empty()) {
        return std::nullopt;
    }
    if (std::all_of(text.begin(), text.end(), utf16::isAsciiDigit)) {
        if (text.size() == 5) {
            return SecurityKind::hk;
        }
        if (text.size() == 6) {
            if (const CodePrefix* row = GeneratedRecognitionTables::codePrefixFor(text)) {
                return row->kind;
            }
        }
        return std::nullopt;
    }
    // Numerals of other scripts are still numerals, not letters: never a ticker.
    if (utf16::allCodePoints(text, utf16::hasNumericValue)) {
        return std::nullopt;
    }
    const std::size_t length = utf16::graphemeCount(text);
    if (length >= 2 && length <= 5) {
        return SecurityKind::us;
    }
    return std::nullopt;
}

std::optional<SecurityKind> kindForCode(std::string_view code) {
    return kindForCode(utf16::ShortWide(code).view());
}

SecurityKind defaultKind(QuoteMarket market) {
    switch (market) {
    case QuoteMarket::hk:
        return SecurityKind::hk;
    case QuoteMarket::us:
        return SecurityKind::us;
    default:
        return SecurityKind::a;
    }
}

std::optional<QuoteMarket> marketForTag(std::u16string_view tag) {
    // The scanner's tags are two ASCII letters, nearly always.
    if (tag.size() == 2 && tag[0] < 0x80 && tag[1] < 0x80) {
        const auto upper = [](char16_t c) {
            return static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
        };
        const char16_t first = upper(tag[0]);
        const char16_t second = upper(tag[1]);
        const auto is = [&](std::u16string_view name) {
            return first == name[0] && second == name[1];
        };
        if (is(u"SH") || is(u"SS"))
            return QuoteMarket::sh;
        if (is(u"SZ"))
            return QuoteMarket::sz;
        if (is(u"BJ"))
            return QuoteMarket::bj;
        if (is(u"HK"))
            return QuoteMarket::hk;
        if (is(u"US"))
            return QuoteMarket::us;
        return std::nullopt;
    }
    const std::u16string upper = utf16::toUpper(tag);
    if (upper == u"SH" || upper == u"SS")
        return QuoteMarket::sh;
    if (upper == u"SZ")
        return QuoteMarket::sz;
    if (upper == u"BJ")
        return QuoteMarket::bj;
    if (upper == u"HK")
        return QuoteMarket::hk;
    if (upper == u"US")
        return QuoteMarket::us;
    return std::nullopt;
}

bool isGluedTicker(std::u16string_view text, std::size_t start, std::size_t length) {
    const std::size_t n = text.size();
    const std::size_t s = start;
    const std::size_t e = start + length;
    if (e + 1 < n && isGlue(text[e]) && utf16::isAsciiLetterOrDigit(text[e + 1])) {
        return true;
    }
    return s > 1 && s <= n && isGlue(text[s - 1]) && utf16::isAsciiLetterOrDigit(text[s - 2]);
}

} // namespace nerevo::CodeScan
