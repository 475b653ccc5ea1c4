#pragma once

// UTF-8 checks and trimming shared by the layers that read outside text.

#include <string>
#include <string_view>

namespace nerevo::Utf8Text {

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
