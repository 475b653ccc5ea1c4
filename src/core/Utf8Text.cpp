#include "core/Utf8Text.h"

#include <cstdint>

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

} // namespace nerevo::Utf8Text
