#pragma once

// Unicode helpers of the cross-device texts (names, instance names, market texts); UTF-8 in and
// out, invalid sequences read as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo::RemoteText {

// Full Unicode lower case (root locale).
std::string lowercased(std::string_view text);
// Compatibility composition (NFKC): full-width "１２３" becomes "123"; the text as it is when ICU
// fails.
std::string nfkc(std::string_view text);
// The name without control characters (below U+0020, and U+007F), its white-space runs
// collapsed to single spaces and trimmed; empty when nothing is left.
std::string collapsedName(std::string_view text);
// The longest run of whole user-perceived characters from the start whose UTF-8 form takes at
// most maxBytes bytes.
std::string prefixFittingBytes(std::string_view text, std::size_t maxBytes);
// The pieces between the separators, empty pieces dropped.
std::vector<std::string_view> pieces(std::string_view text, char separator);
// The number with that many decimals, as "%.*f" writes it (log fields of seconds).
std::string fixed(double value, int decimals);

} // namespace nerevo::RemoteText
