#include "core/Utf8Text.h"

#include <cstdint>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace nerevo::Utf8Text {

namespace {

bool isBlank(UChar32 c) {
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

} // namespace

bool isValid(std::string_view bytes) {
    return decode(bytes, [](char32_t) {});
}

std::string_view trimBlanks(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isBlank(c)) {
            break;
        }
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(s, start, previous, c);
        if (c < 0 || !isBlank(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool isBlank(std::string_view text) {
    return trimBlanks(text).empty();
}

std::string trimWhiteSpace(std::string_view text) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::int32_t start = 0;
    std::int32_t end = u.length();
    while (start < end && u_isUWhiteSpace(u.char32At(start))) {
        start = u.moveIndex32(start, 1);
    }
    while (end > start) {
        const std::int32_t previous = u.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(u.char32At(previous))) {
            break;
        }
        end = previous;
    }
    std::string out;
    icu::UnicodeString(u, start, end - start).toUTF8String(out);
    return out;
}

std::string withoutWhiteSpace(std::string_view text) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString kept;
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        if (const UChar32 c = u.char32At(i); !u_isUWhiteSpace(c)) {
            kept.append(c);
        }
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::string out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        u.toUTF8String(out);
        return out;
    }
    characters->setText(u);
    std::int32_t end = characters->first();
    for (std::size_t n = 0; n < count; ++n) {
        const std::int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) {
            break;
        }
        end = next;
    }
    icu::UnicodeString(u, 0, end).toUTF8String(out);
    return out;
}

std::string singleLine(std::string_view text, std::size_t maxCodePoints, bool keepEnd) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    const auto total = static_cast<std::size_t>(u.countChar32());
    const std::size_t skip = keepEnd && total > maxCodePoints ? total - maxCodePoints : 0;
    icu::UnicodeString kept;
    std::size_t index = 0;
    for (std::int32_t i = 0; i < u.length() && index < skip + maxCodePoints;
         i = u.moveIndex32(i, 1), ++index) {
        if (index < skip) {
            continue;
        }
        const UChar32 c = u.char32At(i);
        if (c == '\n' || c == '\r' || c == '\t' || c == 0x2028 || c == 0x2029) {
            kept.append(static_cast<UChar>(0x20));
        } else if (u_charType(c) == U_CONTROL_CHAR) {
            kept.append(static_cast<UChar>(0xFFFD));
        } else {
            kept.append(c);
        }
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

} // namespace nerevo::Utf8Text
