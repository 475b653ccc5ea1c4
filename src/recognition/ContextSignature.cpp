/*
 * Turns the text around a span into two short strings that can be compared for equality. A whole
 * span goes through signature, which clamps it and asks leftSide and rightSide for one string
 * each; both hand a window of at most two units to one shared encoder. That encoder takes ASCII
 * from a table built at compile time and gives the rest to characterClass, so table and function
 * have to agree on every ASCII unit. No state is kept between calls.
 */
#include "recognition/ContextSignature.h"

#include "recognition/Utf16.h"

#include <algorithm>
#include <array>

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
    // A window of two units can cut a surrogate pair in half, and a lone half has no valid UTF-8
    // form, so both halves become an ordinary character here.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return u'?';
    }
    if (utf16::isWhiteSpace(unit)) {
        return u'_';
    }
    return unit;
}

namespace {

// The class of each ASCII unit, which is itself a character of one byte.
constexpr std::array<char, 128> asciiClasses = [] {
    std::array<char, 128> classes{};
    for (int c = 0; c < 128; ++c) {
        const auto unit = static_cast<char16_t>(c);
        classes[static_cast<std::size_t>(c)] =
            static_cast<char>(utf16::isAsciiLetter(unit)                           ? u'A'
                              : utf16::isAsciiDigit(unit)                          ? u'9'
                              : (unit == u' ' || (unit >= u'\t' && unit <= u'\r')) ? u'_'
                                                                                   : unit);
    }
    return classes;
}();

// The classes of text[from, to) as UTF-8. Classes are never surrogates, so each is one
// character of at most three bytes. ASCII and the ideographs, nearly all that is met, are
// told apart without characterClass.
std::string classes(std::u16string_view text, std::size_t from, std::size_t to) {
    // Holds because callers pass at most width units, each taking up to three bytes. A longer
    // range would write past the end.
    char bytes[3 * width];
    std::size_t used = 0;
    for (std::size_t i = from; i < to; ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            bytes[used++] = asciiClasses[unit];
            continue;
        }
        const char16_t c = utf16::isCJKUnified(unit) ? u'中' : characterClass(unit);
        if (c < 0x80) { // "?" and "_" of units beyond ASCII
            bytes[used++] = static_cast<char>(c);
        } else if (c < 0x800) {
            bytes[used++] = static_cast<char>(0xC0 | (c >> 6));
            bytes[used++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // 中 is U+4E2D and becomes the bytes E4 B8 AD.
            bytes[used++] = static_cast<char>(0xE0 | (c >> 12));
            bytes[used++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[used++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return std::string(bytes, used);
}

constexpr auto w = static_cast<std::size_t>(width);

} // namespace

std::string leftSide(std::u16string_view text, std::size_t start) {
    // The test keeps the unsigned subtraction from wrapping. With start 1 the window is the single
    // unit before the span, and no "^" is added.
    return start == 0 ? std::string(1, '^') : classes(text, start >= w ? start - w : 0, start);
}

std::string rightSide(std::u16string_view text, std::size_t end) {
    return end >= text.size() ? std::string(1, '$')
                              : classes(text, end, std::min(end + w, text.size()));
}

Sides signature(std::u16string_view text, int start, int length) {
    if (text.empty()) {
        return {};
    }
    const std::size_t n = text.size();
    // In a text of 5 units, start 9 with length 4 gives s = e = 5: the left side covers units 3
    // and 4, the right is "$".
    const std::size_t s = std::min(static_cast<std::size_t>(std::max(start, 0)), n);
    const std::size_t e = std::min(s + static_cast<std::size_t>(std::max(length, 0)), n);
    return Sides{leftSide(text, s), rightSide(text, e)};
}

} // namespace nerevo::ContextSignature
