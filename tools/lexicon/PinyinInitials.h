#pragma once

// Pinyin initials of a security name, for list rows that do not give them: the first letter of
// each Chinese character's reading (贵州茅台 → GZMT), Latin letters kept in capitals, digits and
// marks dropped (*ST样本 → STYB, TCL科技 → TCLKJ). Readings come from ICU's Han-Latin
// transliterator, corrected for the characters whose usual reading in stock names differs from
// ICU's choice (银行 → YH, 重庆 → CQ, 长城 → CC …).

#include <optional>
#include <string>
#include <string_view>

namespace nerevo::lexicontool {

// Upper-case ASCII letters; empty when the name has nothing to take initials from.
std::string pinyinInitials(std::string_view name);

// Why the initials a list gives cannot be those of the name, or none when they can be or when
// that cannot be told (ICU has no reading for one of the name's characters). Each Chinese
// character and each Latin letter of the name gives one initial, in order; a character with
// several readings (行 háng or xíng, 长 cháng or zhǎng) fits the initial of any of them.
std::optional<std::string> initialsMismatch(std::string_view name, std::string_view initials);

} // namespace nerevo::lexicontool
