#pragma once

// Pinyin initials of a security name, for list rows that do not give them: the first letter of
// each Chinese character's reading (贵州茅台 → GZMT), Latin letters kept in capitals, digits and
// marks dropped (*ST样本 → STYB, TCL科技 → TCLKJ). Readings come from ICU's Han-Latin
// transliterator, corrected for the characters whose usual reading in stock names differs from
// ICU's choice (银行 → YH, 重庆 → CQ, 长城 → CC …).

#include <string>
#include <string_view>

namespace nerevo::lexicontool {

// Upper-case ASCII letters; empty when the name has nothing to take initials from.
std::string pinyinInitials(std::string_view name);

} // namespace nerevo::lexicontool
