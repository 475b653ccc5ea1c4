#include "recognition/ContextSignature.h"

#include "recognition/Utf16.h"

#include <algorithm>

namespace nerevo::ContextSignature {

char16_t characterClass(char16_t unit) {
    if (utf16::isCJKUnified(unit)) {
        return u'中';
    }
    if (utf16::isAsciiLetter(unit)) {
        return u'A';
    }
    if (utf16::isAsciiDigit(unit)) {
        return u'9';
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return u'?';
    }
    if (utf16::isWhiteSpace(unit)) {
        return u'_';
    }
    return unit;
}

Sides signature(std::u16string_view text, int start, int length) {
    if (text.empty()) {
        return {};
    }
    const std::size_t n = text.size();
    const std::size_t s = std::min(static_cast<std::size_t>(std::max(start, 0)), n);
    const std::size_t e = std::min(s + static_cast<std::size_t>(std::max(length, 0)), n);
    // Classes are never surrogates, so each is one character of UTF-8, at most three bytes.
    auto classes = [&](std::size_t from, std::size_t to) {
        char bytes[3 * width];
        std::size_t used = 0;
        for (std::size_t i = from; i < to; ++i) {
            const char16_t c = characterClass(text[i]);
            if (c < 0x80) {
                bytes[used++] = static_cast<char>(c);
            } else if (c < 0x800) {
                bytes[used++] = static_cast<char>(0xC0 | (c >> 6));
                bytes[used++] = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                bytes[used++] = static_cast<char>(0xE0 | (c >> 12));
                bytes[used++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                bytes[used++] = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return std::string(bytes, used);
    };
    const std::size_t w = static_cast<std::size_t>(width);
    return Sides{s == 0 ? std::string("^") : classes(s >= w ? s - w : 0, s),
                 e == n ? std::string("$") : classes(e, std::min(e + w, n))};
}

} // namespace nerevo::ContextSignature
