#pragma once

// UTF-8 checks and trimming shared by the layers that read outside text.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo::Utf8Text {

// Calls emit(c) for each code point of the bytes, in order, while they are well-formed UTF-8;
// stops at the first ill-formed sequence (overlong, surrogate, above U+10FFFF, cut off or a
// stray continuation byte) and returns false. What ICU's U8_NEXT accepts, without its
// per-character overhead: texts are read once per capture.
template <class Emit>
bool decode(std::string_view bytes, Emit emit) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // Whether both bytes are continuation bytes (10xxxxxx).
    const auto trails = [](unsigned b1, unsigned b2) {
        return (((b1 & 0xC0) << 8) | (b2 & 0xC0)) == 0x8080;
    };
    for (std::size_t i = 0; i < n;) {
        const unsigned b = s[i];
        if (b < 0x80) {
            emit(static_cast<char32_t>(b));
            ++i;
        } else if (std::uint32_t w = 0; std::endian::native == std::endian::little && i + 3 < n &&
                                        (std::memcpy(&w, s + i, 4), (w & 0xC0C0F0) == 0x8080E0)) {
            // A three-byte form whose lead and continuation bytes all have their patterns,
            // read and tested at once.
            const char32_t c = ((w & 0x0F) << 12) | ((w & 0x3F00) >> 2) | ((w >> 16) & 0x3F);
            if (c < 0x800 || c - 0xD800 < 0x800) {
                return false; // overlong, or a surrogate
            }
            emit(c);
            i += 3;
        } else if (b >= 0xE0 && b < 0xF0) {
            // Most of what is read: ideographs and CJK punctuation.
            if (i + 2 >= n || !trails(s[i + 1], s[i + 2])) {
                return false;
            }
            const char32_t c = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            if (c < 0x800 || c - 0xD800 < 0x800) {
                return false; // overlong, or a surrogate
            }
            emit(c);
            i += 3;
        } else if (b < 0xE0) {
            if (b < 0xC2 || i + 1 >= n || (s[i + 1] & 0xC0) != 0x80) {
                return false;
            }
            emit(static_cast<char32_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
        } else {
            if (b > 0xF4 || i + 3 >= n || !trails(s[i + 1], s[i + 2]) ||
                (s[i + 3] & 0xC0) != 0x80) {
                return false;
            }
            const char32_t c = ((b & 0x07) << 18) | ((s[i + 1] & 0x3Fu) << 12) |
                               ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
            if (c < 0x10000 || c > 0x10FFFF) {
                return false;
            }
            emit(c);
            i += 4;
        }
    }
    return true;
}

// Room toUtf16 needs past the bytes' length.
inline constexpr std::size_t kUtf16Slack = 4;

// The bytes as UTF-16, written to `out`, which has room for bytes.size() + kUtf16Slack units;
// the units written, or none when the bytes are ill-formed (what decode refuses), and then
// what was written is of no use. decode's result, faster on text that is mostly ASCII and
// three-byte forms (ideographs, CJK punctuation) mixed every few characters.
std::optional<std::size_t> toUtf16(std::string_view bytes, char16_t* out);

// Whether the bytes are well-formed UTF-8 (the empty text is).
bool isValid(std::string_view bytes);
// Whether the text is empty or holds nothing but tabs and Unicode space separators.
bool isBlank(std::string_view text);
// Without tabs and Unicode space separators (U+0020, U+00A0, U+3000, …) at either end; line
// breaks stay, and trimming stops at an ill-formed sequence.
std::string_view trimBlanks(std::string_view text);
// Without Unicode White_Space (line breaks included) at either end; ill-formed sequences come
// back as U+FFFD, so the result is always well-formed.
std::string trimWhiteSpace(std::string_view text);
// Without any Unicode White_Space; ill-formed sequences come back as U+FFFD.
std::string withoutWhiteSpace(std::string_view text);
// At most the first `count` user-perceived characters (grapheme clusters): a cut never splits
// a character from its marks. Ill-formed sequences come back as U+FFFD.
std::string prefixCharacters(std::string_view text, std::size_t count);
// Outside text made fit for one line of a message or the log: line breaks and tabs become
// spaces, other control characters and ill-formed sequences U+FFFD, and at most the given number
// of code points are kept, from the start or (keepEnd) the last ones.
std::string singleLine(std::string_view text, std::size_t maxCodePoints, bool keepEnd = false);

} // namespace nerevo::Utf8Text
