#pragma once

// Reduces every text that reaches recognition to one canonical form, so that the code scanner
// and the name and pinyin matchers see the same characters whatever width, script variant,
// bracket style or invisible formatting the source used: invisible format characters go,
// full-width ASCII forms fold to ASCII, brackets, quotes and separators become spaces,
// traditional characters become simplified and white space collapses to single spaces.
//
// Pure functions, safe on any thread. There is no map from positions in the result back to the
// input: recognition reports every position in UTF-16 units of the result.

#include <string>
#include <string_view>

namespace nerevo::TextNormalizer {

// The canonical form: no leading or trailing space, never two spaces in a row; may be empty.
// Works on user-perceived characters: a cluster of several code points (a letter with a
// combining mark, an emoji sequence with joiners) is neither dropped, folded nor mapped.
std::u16string normalize(std::u16string_view text);
// The same, written to `out` (whose room is reused from one text to the next).
void normalize(std::u16string_view text, std::u16string& out);

// The folding step alone, on one character (grapheme cluster): the ideographic space becomes
// a space and U+FF01…U+FF5E become U+0021…U+007E; anything else is returned unchanged.
std::u16string foldFullWidth(std::u16string_view cluster);

// The white-space step alone: each run of white-space characters (a cluster whose first code
// point is White_Space, line breaks and no-break spaces included) becomes one space, except at
// the start and at the end, where it is removed.
std::u16string collapseWhitespace(std::u16string_view text);

} // namespace nerevo::TextNormalizer
