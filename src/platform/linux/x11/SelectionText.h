#pragma once

// The bytes of a selection as text. Internal to the X11 backends.

#include <cstddef>
#include <string>
#include <string_view>

namespace nerevo::platform::x11 {

// Reads stop here: a selection is outside input, and no selection worth reading is larger.
inline constexpr std::size_t kSelectionLimit = 1024 * 1024;

// UTF8_STRING bytes as well-formed UTF-8 of at most the limit: cut at a character boundary,
// ill-formed sequences replaced by U+FFFD.
std::string selectionTextFromUtf8(std::string_view bytes, std::size_t limit = kSelectionLimit);
// UTF-16 bytes after a byte order mark (little-endian without one) the same way; a lone
// surrogate becomes U+FFFD.
std::string selectionTextFromUtf16(std::string_view bytes, std::size_t limit = kSelectionLimit);
// STRING bytes (ISO 8859-1) the same way.
std::string selectionTextFromLatin1(std::string_view bytes, std::size_t limit = kSelectionLimit);

} // namespace nerevo::platform::x11
