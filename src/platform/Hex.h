#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo::platform {

// Two lower-case hexadecimal digits per byte.
std::string encodeHex(std::span<const std::uint8_t> bytes);
// Pairs of 0-9, a-f, A-F; an odd length or any other character gives nothing.
std::optional<std::vector<std::uint8_t>> decodeHex(std::string_view text);
// The value of one digit 0-9, a-f, A-F; -1 for any other character.
int hexDigitValue(char c);

} // namespace nerevo::platform
