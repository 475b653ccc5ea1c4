#include "recognition/Utf16.h"

#include "core/Utf8Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace nerevo::utf16 {

std::u16string fromUtf8(std::string_view text) {
    // A UTF-8 text never needs more UTF-16 units than it has bytes.
    std::u16string out(text.size(), u'\0');
    // Well-formed text, nearly always, converts here; ICU substitutes for ill-formed sequences
    // by its own rules, so such a text goes to ICU whole.
    char16_t* next = out.data();
    const bool wellFormed = Utf8Text::decode(text, [&](char32_t c) {
        if (c <= 0xFFFF) {
            *next++ = static_cast<char16_t>(c);
        } else {
            *next++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
            *next++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        }
    });
    if (wellFormed) {
        out.resize(static_cast<std::size_t>(next - out.data()));
        return out;
    }
    int32_t converted = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &converted, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(converted) : 0);
    return out;
}

std::string toUtf8(std::u16string_view text) {
    // Names, codes and tags are short: written into a buffer, then copied once.
    if (text.size() <= 16) {
        char bytes[16 * 3];
        std::size_t used = 0;
        bool wellFormed = true;
        for (const char16_t c : text) {
            if (c < 0x80) {
                bytes[used++] = static_cast<char>(c);
            } else if (c < 0x800) {
                bytes[used++] = static_cast<char>(0xC0 | (c >> 6));
                bytes[used++] = static_cast<char>(0x80 | (c & 0x3F));
            } else if (!U16_IS_SURROGATE(c)) {
                bytes[used++] = static_cast<char>(0xE0 | (c >> 12));
                bytes[used++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                bytes[used++] = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                wellFormed = false; // pairs and lone halves: the general path
                break;
            }
        }
        if (wellFormed) {
            return std::string(bytes, used);
        }
    }
    // The length first, so that the text is written once into a string of its size.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (!U16_IS_SURROGATE(c)) {
            bytes += 3;
        } else if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            // A lone surrogate: ICU substitutes for it.
            std::string out(text.size() * 3, '\0');
            int32_t converted = 0;
            UErrorCode status = U_ZERO_ERROR;
            u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &converted,
                               text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                               &status);
            out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(converted) : 0);
            return out;
        }
    }
    std::string out(bytes, '\0');
    auto* next = reinterpret_cast<std::uint8_t*>(out.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            *next++ = static_cast<std::uint8_t>(c);
            continue;
        }
        if (c < 0x800) {
            *next++ = static_cast<std::uint8_t>(0xC0 | (c >> 6));
        } else {
            if (U16_IS_LEAD(c)) {
                c = U16_GET_SUPPLEMENTARY(c, text[++i]);
                *next++ = static_cast<std::uint8_t>(0xF0 | (c >> 18));
                *next++ = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
            } else {
                *next++ = static_cast<std::uint8_t>(0xE0 | (c >> 12));
            }
            *next++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
        }
        *next++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    }
    return out;
}

namespace {

// U+3000…U+9FFF (CJK symbols, kana, ideographs and their extensions) has no case: a text of
// those and ASCII changes case like ASCII, without ICU. Full-width letters lie outside.
bool casesLikeAscii(std::u16string_view text) {
    for (char16_t c : text) {
        if (c >= 0x80 && (c < 0x3000 || c > 0x9FFF)) {
            return false;
        }
    }
    return true;
}

std::u16string fromUnicodeString(const icu::UnicodeString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()),
                          static_cast<std::size_t>(s.length()));
}

} // namespace

std::optional<std::u16string> toLowerByUnits(std::u16string_view text) {
    std::u16string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char16_t c = out[i];
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z') {
                out[i] = static_cast<char16_t>(c + 32);
            }
        } else if (c >= 0x3000 && c <= 0x9FFF) {
            // No case.
        } else if (U16_IS_SURROGATE(c)) {
            // Unchanged only when the whole character has no lower case; a lone half is left
            // as it is by every mapping.
            if (U16_IS_LEAD(c) && i + 1 < out.size() && U16_IS_TRAIL(out[i + 1])) {
                const UChar32 scalar = U16_GET_SUPPLEMENTARY(c, out[i + 1]);
                if (u_tolower(scalar) != scalar) {
                    return std::nullopt;
                }
                ++i;
            }
        } else {
            // The full lower case of the root locale differs from the simple one only for these
            // two: final sigma depends on the context, İ becomes two characters.
            if (c == 0x03A3 || c == 0x0130) {
                return std::nullopt;
            }
            const UChar32 lower = u_tolower(c);
            if (lower > 0xFFFF) {
                return std::nullopt;
            }
            out[i] = static_cast<char16_t>(lower);
        }
    }
    return out;
}

std::u16string toLower(std::u16string_view text) {
    if (casesLikeAscii(text)) {
        std::u16string out(text);
        for (char16_t& c : out) {
            if (c >= u'A' && c <= u'Z') {
                c = static_cast<char16_t>(c + 32);
            }
        }
        return out;
    }
    icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
    s.toLower(icu::Locale::getRoot());
    return fromUnicodeString(s);
}

std::u16string toUpper(std::u16string_view text) {
    if (casesLikeAscii(text)) {
        std::u16string out(text);
        for (char16_t& c : out) {
            if (c >= u'a' && c <= u'z') {
                c = static_cast<char16_t>(c - 32);
            }
        }
        return out;
    }
    icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
    s.toUpper(icu::Locale::getRoot());
    return fromUnicodeString(s);
}

bool detail::isWhiteSpaceOutsideAsciiAndIdeographs(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isSpaceOrTab(char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool hasNumericValue(char32_t c) {
    return u_getNumericValue(static_cast<UChar32>(c)) != U_NO_NUMERIC_VALUE;
}

std::u16string_view trimWhiteSpace(std::u16string_view text) {
    // White_Space holds only BMP code points, so a unit-wise test is exact.
    return trim(text, [](char16_t c) { return isWhiteSpace(c); });
}

std::u16string_view trimSpacesAndTabs(std::u16string_view text) {
    // Every space separator lies in the BMP as well.
    return trim(text, [](char16_t c) { return isSpaceOrTab(c); });
}

bool detail::standsAloneOutsideCommonRanges(char16_t unit) {
    // One bit per BMP unit, read from ICU once: punctuation and full-width forms are common
    // enough that a property look-up for each would show.
    // The common ranges that standsAlone answers itself are not asked about again.
    static const std::bitset<0x10000> alone = [] {
        std::bitset<0x10000> bits;
        for (UChar32 c = 0; c < 0x10000; ++c) {
            if (c < 0x0300 || (c >= 0x3400 && c <= 0x9FFF)) {
                bits.set(static_cast<std::size_t>(c));
                continue;
            }
            if (U16_IS_SURROGATE(c)) {
                continue;
            }
            switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
            case U_GCB_OTHER:
            case U_GCB_CONTROL:
            case U_GCB_CR:
            case U_GCB_LF:
                bits.set(static_cast<std::size_t>(c));
                break;
            default:
                break;
            }
        }
        return bits;
    }();
    return alone[unit];
}

namespace {

std::unique_ptr<icu::BreakIterator> makeCharacterBreaker() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaker(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaker) {
        // ICU's own data is linked in; without it no text could be read at all.
        std::fprintf(stderr, "nerevo: ICU character break iterator unavailable: %s\n",
                     u_errorName(status));
        std::abort();
    }
    return breaker;
}

// One break iterator per thread, created on first use: creating one costs far more than a
// whole short recognition. A walker that finds it in use (nested walks) makes its own.
struct ThreadBreaker {
    std::unique_ptr<icu::BreakIterator> breaker;
    bool inUse = false;
};
thread_local ThreadBreaker threadBreaker;

} // namespace

Graphemes::Graphemes(std::u16string_view text)
    : text_(text) {}

Graphemes::~Graphemes() {
    if (borrowed_) {
        threadBreaker.inUse = false;
    }
}

std::size_t Graphemes::boundaryAfter(std::size_t start) {
    if (!breaker_) {
        if (!threadBreaker.inUse) {
            if (!threadBreaker.breaker) {
                threadBreaker.breaker = makeCharacterBreaker();
            }
            breaker_ = threadBreaker.breaker.get();
            threadBreaker.inUse = true;
            borrowed_ = true;
        } else {
            owned_ = makeCharacterBreaker();
            breaker_ = owned_.get();
        }
        UErrorCode status = U_ZERO_ERROR;
        UText ut = UTEXT_INITIALIZER;
        utext_openUChars(&ut, text_.data(), static_cast<int64_t>(text_.size()), &status);
        breaker_->setText(&ut, status);
        utext_close(&ut);
        if (U_FAILURE(status)) {
            std::fprintf(stderr, "nerevo: cannot walk text by characters: %s\n",
                         u_errorName(status));
            std::abort();
        }
    }
    // `start` is a boundary, so the next one ends its cluster.
    const int32_t end = breaker_->following(static_cast<int32_t>(start));
    return end == icu::BreakIterator::DONE ? text_.size() : static_cast<std::size_t>(end);
}

std::optional<std::u16string_view> Graphemes::next() {
    const std::size_t n = text_.size();
    if (start_ >= n) {
        return std::nullopt;
    }
    const char16_t unit = text_[start_];
    std::size_t stop = 0;
    if (!standsAlone(unit)) {
        stop = boundaryAfter(start_);
    } else if (start_ + 1 == n) {
        stop = n;
    } else if (unit == u'\r' && text_[start_ + 1] == u'\n') {
        stop = start_ + 2;
    } else if (standsAlone(text_[start_ + 1])) {
        stop = start_ + 1;
    } else {
        stop = boundaryAfter(start_);
    }
    const std::u16string_view cluster = text_.substr(start_, stop - start_);
    start_ = stop;
    return cluster;
}

std::size_t graphemeCount(std::u16string_view text) {
    std::size_t count = 0;
    Graphemes walker(text);
    while (walker.next()) {
        ++count;
    }
    return count;
}

} // namespace nerevo::utf16
