#pragma once

// Which texts of a lexicon entry may become lookup keys. Some aliases would make recognition
// fire on ordinary words: the bare stem of a dual-class name (万科 of 万科A), the name of a
// special-treatment share without its marker when that leaves two characters, Latin names and
// aliases of US securities, bare numbers of Hong Kong ones, and the plain names of funds. The
// index asks once per entry while it builds its tables. Pure functions of their arguments.
//
// Lengths here count user-perceived characters (grapheme clusters).

#include "recognition/StockModel.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo::LexiconSanitizer {

// The exchanges' special-treatment and ex-dividend or ex-rights markers, in matching order.
std::span<const std::u16string_view> markerPrefixes();
// Two-character stems of share-class names that are accepted as aliases all the same (31).
std::span<const std::u16string_view> shortNameExceptions();
// Texts that make a fund's name specific enough to be a key.
std::span<const std::u16string_view> fundNameMarkers();

// Whether the name itself becomes a key: never for an empty name; for a US security only when
// it would pass as its alias (3 to 20 characters, at least one of them CJK); for a fund only
// when the name holds a fund marker in any letter case; otherwise always.
bool indexesFullName(std::string_view name, SecurityKind kind);

// The aliases that may become keys, in input order without repetitions. The index applies its
// own key rules (trimming, minimum length, stop words) to each of them afterwards.
std::vector<std::string> acceptedAliases(std::string_view name,
                                         std::span<const std::string> aliases, SecurityKind kind);

// Whether any code point lies in U+4E00…U+9FFF.
bool containsCJK(std::u16string_view text);

} // namespace nerevo::LexiconSanitizer
