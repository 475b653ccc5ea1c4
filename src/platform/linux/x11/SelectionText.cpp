#include "platform/linux/x11/SelectionText.h"

#include <cstdint>
#include <vector>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace nerevo::platform::x11 {

namespace {

// Appends the character unless that would pass the limit; false when it would.
bool append(std::string& out, UChar32 c, std::size_t limit) {
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c); // c is always a scalar value here
    if (out.size() + std::size_t(length) > limit) {
        return false;
    }
    out.append(buffer, std::size_t(length));
    return true;
}

} // namespace

std::string selectionTextFromUtf8(std::string_view bytes, std::size_t limit) {
    std::string out;
    out.reserve(std::min(bytes.size(), limit));
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The input may be longer than the limit by what a cut character needs, never more.
    const auto length = static_cast<std::int32_t>(std::min(bytes.size(), limit + U8_MAX_LENGTH));
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (!append(out, c < 0 ? 0xFFFD : c, limit)) {
            break;
        }
    }
    return out;
}

std::string selectionTextFromLatin1(std::string_view bytes, std::size_t limit) {
    std::string out;
    for (unsigned char byte : bytes) {
        if (!append(out, byte, limit)) {
            break;
        }
    }
    return out;
}

std::string selectionTextFromUtf16(std::string_view bytes, std::size_t limit) {
    const bool bigEndian = bytes.starts_with("\xFE\xFF");
    if (bytes.starts_with("\xFF\xFE") || bigEndian) {
        bytes.remove_prefix(2);
    }
    // A character of at most four UTF-8 bytes takes at least two here.
    bytes = bytes.substr(0, std::min(bytes.size(), (limit + U8_MAX_LENGTH) * 2));
    std::vector<UChar> units(bytes.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<UChar>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    std::string out;
    const auto length = static_cast<std::int32_t>(units.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(units.data(), i, length, c);
        if (!append(out, U_IS_SURROGATE(c) ? 0xFFFD : c, limit)) {
            break;
        }
    }
    return out;
}

} // namespace nerevo::platform::x11
