#include "recognition/Utf16.h"

#include <cstdio>
#include <cstdlib>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

namespace nerevo::utf16 {

std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    if (text.empty()) {
        return out;
    }
    out.resize(text.size());
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    // A UTF-8 text never needs more UTF-16 units than it has bytes.
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    if (text.empty()) {
        return out;
    }
    out.resize(text.size() * 3);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

namespace {

bool isAscii(std::u16string_view text) {
    for (char16_t c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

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

bool isWhiteSpace(char32_t c) {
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

std::optional<char32_t> singleScalar(std::u16string_view cluster) {
    if (cluster.size() == 1) {
        return cluster[0];
    }
    if (cluster.size() == 2 && U16_IS_LEAD(cluster[0]) && U16_IS_TRAIL(cluster[1])) {
        return static_cast<char32_t>(U16_GET_SUPPLEMENTARY(cluster[0], cluster[1]));
    }
    return std::nullopt;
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
    : text_(text) {
    if (text_.empty()) {
        return;
    }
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
        std::fprintf(stderr, "nerevo: cannot walk text by characters: %s\n", u_errorName(status));
        std::abort();
    }
    breaker_->first();
}

Graphemes::~Graphemes() {
    if (borrowed_) {
        threadBreaker.inUse = false;
    }
}

std::optional<std::u16string_view> Graphemes::next() {
    if (start_ >= text_.size()) {
        return std::nullopt;
    }
    const int32_t end = breaker_->next();
    const std::size_t stop =
        end == icu::BreakIterator::DONE ? text_.size() : static_cast<std::size_t>(end);
    std::u16string_view cluster = text_.substr(start_, stop - start_);
    start_ = stop;
    return cluster;
}

std::size_t graphemeCount(std::u16string_view text) {
    if (isAscii(text) && text.find(u"\r\n") == std::u16string_view::npos) {
        return text.size();
    }
    std::size_t count = 0;
    Graphemes walker(text);
    while (walker.next()) {
        ++count;
    }
    return count;
}

} // namespace nerevo::utf16
