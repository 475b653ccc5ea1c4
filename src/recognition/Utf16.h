#pragma once

// Small UTF-16 helpers shared by the recognition code. Recognition counts every position in
// UTF-16 code units, so it works on std::u16string and converts at its UTF-8 interfaces.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/brkiter.h>

namespace nerevo::utf16 {

// Ill-formed input becomes U+FFFD; outside text must never make recognition fail.
std::u16string fromUtf8(std::string_view text);
std::string toUtf8(std::u16string_view text);

// A short UTF-8 text, such as a code, in UTF-16: up to eight ASCII characters are their own
// units and take no heap string.
class ShortWide {
public:
    explicit ShortWide(std::string_view text) {
        if (text.size() <= units_.size() && std::all_of(text.begin(), text.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
            })) {
            std::copy(text.begin(), text.end(), units_.begin());
            view_ = std::u16string_view(units_.data(), text.size());
        } else {
            other_ = fromUtf8(text);
            view_ = other_;
        }
    }
    ShortWide(const ShortWide&) = delete;
    ShortWide& operator=(const ShortWide&) = delete;

    std::u16string_view view() const { return view_; }

private:
    std::array<char16_t, 8> units_;
    std::u16string other_;
    std::u16string_view view_;
};

// Full Unicode case mapping in the root locale (no Turkish dotless i and the like).
std::u16string toLower(std::u16string_view text);
std::u16string toUpper(std::u16string_view text);
// The text lower-cased unit by unit, when that gives for every substring what toLower gives
// for it: each unit maps to one unit without regard to its neighbours. None for a text with
// a character whose lower case depends on its context or has another length (capital sigma,
// capital I with dot above) or a supplementary character that has a lower case.
std::optional<std::u16string> toLowerByUnits(std::u16string_view text);

namespace detail {
bool isWhiteSpaceOutsideAsciiAndIdeographs(char32_t c);
}

// The White_Space property: spaces, tab, line feed to carriage return, NEL, no-break spaces,
// the line and paragraph separators and the ideographic space.
inline bool isWhiteSpace(char32_t c) {
    if (c < 0x80) {
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    }
    if (c >= 0x4E00 && c <= 0x9FFF) {
        return false;
    }
    return detail::isWhiteSpaceOutsideAsciiAndIdeographs(c);
}
// A space separator (general category Zs) or the tab: white space without line breaks.
bool isSpaceOrTab(char32_t c);
// Any character with a Unicode numeric value: decimal digits of every script, but also 五.
bool hasNumericValue(char32_t c);

constexpr bool isAsciiDigit(char32_t c) {
    return c >= u'0' && c <= u'9';
}
constexpr bool isAsciiUpper(char32_t c) {
    return c >= u'A' && c <= u'Z';
}
constexpr bool isAsciiLetter(char32_t c) {
    return isAsciiUpper(c) || (c >= u'a' && c <= u'z');
}
constexpr bool isAsciiLetterOrDigit(char32_t c) {
    return isAsciiLetter(c) || isAsciiDigit(c);
}
// The CJK Unified Ideographs block proper, U+4E00 to U+9FFF.
constexpr bool isCJKUnified(char32_t c) {
    return c >= 0x4E00 && c <= 0x9FFF;
}

namespace detail {
template <class Unit>
constexpr bool sameUnits(std::basic_string_view<Unit> a, std::basic_string_view<Unit> b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}
} // namespace detail

// Whether two texts hold the same units: an equality test, without the ordering that
// char_traits::compare works out unit by unit.
constexpr bool same(std::u16string_view a, std::u16string_view b) {
    return detail::sameUnits(a, b);
}
// The same for bytes: codes and keys of a few bytes, compared in place rather than by a call.
constexpr bool same(std::string_view a, std::string_view b) {
    return detail::sameUnits(a, b);
}
constexpr bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && same(text.substr(0, prefix.size()), prefix);
}
// Whether the needle occurs in the text (text.find(needle) != npos).
constexpr bool contains(std::u16string_view text, std::u16string_view needle) {
    if (needle.empty()) {
        return true;
    }
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (text[i] == needle[0] && same(text.substr(i, needle.size()), needle)) {
            return true;
        }
    }
    return false;
}

// Whether a non-empty text is all ASCII digits, or all ASCII capitals, as codes and tickers are.
constexpr bool isAsciiDigits(std::u16string_view text) {
    for (char16_t c : text) {
        if (!isAsciiDigit(c)) {
            return false;
        }
    }
    return !text.empty();
}
constexpr bool isAsciiCapitals(std::u16string_view text) {
    for (char16_t c : text) {
        if (!isAsciiUpper(c)) {
            return false;
        }
    }
    return !text.empty();
}

// Removes the units for which the test holds from both ends.
template <class Test>
std::u16string_view trim(std::u16string_view text, Test test);
// Removes white space (isWhiteSpace) from both ends.
std::u16string_view trimWhiteSpace(std::u16string_view text);
// Removes spaces and tabs (isSpaceOrTab) from both ends; line breaks stay.
std::u16string_view trimSpacesAndTabs(std::u16string_view text);

// Whether every code point of a non-empty text satisfies the test; false for an empty text.
template <class Test>
bool allCodePoints(std::u16string_view text, Test test);

// The code point of a cluster made of exactly one code point, else none.
inline std::optional<char32_t> singleScalar(std::u16string_view cluster) {
    if (cluster.size() == 1) {
        return cluster[0];
    }
    if (cluster.size() == 2 && cluster[0] >= 0xD800 && cluster[0] <= 0xDBFF &&
        cluster[1] >= 0xDC00 && cluster[1] <= 0xDFFF) {
        return 0x10000 + ((static_cast<char32_t>(cluster[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(cluster[1]) - 0xDC00);
    }
    return std::nullopt;
}

namespace detail {
bool standsAloneOutsideCommonRanges(char16_t unit);
}

// Whether a BMP unit never joins a neighbour of the same sort into one cluster: its grapheme
// cluster break property is Other, Control, CR or LF (no mark, joiner, prepended sign, Hangul
// jamo or surrogate). Between two such units there is always a cluster boundary, except
// inside carriage return plus line feed.
inline bool standsAlone(char16_t unit) {
    // Latin and Greek letters without marks and the ideographs: most of what is read.
    if (unit < 0x0300 || (unit >= 0x3400 && unit <= 0x9FFF)) {
        return true;
    }
    return detail::standsAloneOutsideCommonRanges(unit);
}

// Whether every unit of the text stands alone: then every unit is a cluster of its own, except
// that carriage return plus line feed is one.
inline bool allStandAlone(std::u16string_view text) {
    for (char16_t unit : text) {
        if (!standsAlone(unit)) {
            return false;
        }
    }
    return true;
}

// Walks a text by extended grapheme clusters (user-perceived characters). The text must stay
// alive and unchanged while the walker is in use. Runs of units that stand alone are walked
// directly; ICU's break iterator is consulted only next to the others.
class Graphemes {
public:
    explicit Graphemes(std::u16string_view text);
    ~Graphemes();
    Graphemes(const Graphemes&) = delete;
    Graphemes& operator=(const Graphemes&) = delete;

    // The next cluster, or none at the end of the text.
    std::optional<std::u16string_view> next();

private:
    std::size_t boundaryAfter(std::size_t start);

    std::u16string_view text_;
    icu::BreakIterator* breaker_ = nullptr;
    std::unique_ptr<icu::BreakIterator> owned_;
    bool borrowed_ = false;
    std::size_t start_ = 0;
};

// Number of user-perceived characters.
std::size_t graphemeCount(std::u16string_view text);

template <class Test>
std::u16string_view trim(std::u16string_view text, Test test) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && test(text[begin])) {
        ++begin;
    }
    while (end > begin && test(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

template <class Test>
bool allCodePoints(std::u16string_view text, Test test) {
    if (text.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = text[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 &&
            text[i] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
        }
        if (!test(c)) {
            return false;
        }
    }
    return true;
}

} // namespace nerevo::utf16
