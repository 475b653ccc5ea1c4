#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nerevo::platform {

// Standard base64 (RFC 4648 §4) with padding.
std::string encodeBase64(std::string_view bytes);
// Strict: the length is a multiple of four and "=" appears only as the padding of the last group
// (at most two); any other character, white space included, fails. Unused low bits of the last
// character are ignored.
std::optional<std::string> decodeBase64(std::string_view text);

} // namespace nerevo::platform
