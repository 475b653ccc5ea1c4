#pragma once

// Finds explicit security codes in a normalised text: six-digit A-share, B-share, fund and
// bond codes with an optional exchange prefix or suffix, Hong Kong codes with or without the
// HK tag, and US tickers written in capitals. It does not consult the lexicon: the recogniser
// decides which matches become hits. Also here: the test whether a selection looks like
// program text (which yields no US tickers) and the kind a code implies.
//
// Pure functions; safe on any thread.

#include "recognition/StockModel.h"

#include <optional>
#include <string_view>
#include <vector>

namespace nerevo::CodeScan {

// Every candidate code of a normalised text, by position; at one position the longer match
// (in user-perceived characters) first. Codes are not de-duplicated. With excludeUSTickers no
// ticker is reported. A number directly followed by a unit (年月日页号条款版次度级周秒分时) or
// preceded by 第 is a quantity or an ordinal, not a code. An HK tag written after a code closes
// that code and is not the prefix of the number after it, and a number followed by a full stop
// and a digit is a price, not a short HK code (00700.HK 388 and HK 62.3 yield no short code).
std::vector<CodeMatch> scan(std::u16string_view text, bool excludeUSTickers);

// Whether a raw (not normalised) selection looks like program text, a command line or an
// address: an identifier such as abc-def-1, "://", "--", "&&", "==", "=>", a command-line
// option, or any of {};<>|\`.
bool looksLikeCodeText(std::u16string_view text);

// The kind a code implies (normalised first): five ASCII digits `hk`, six by the code-prefix
// table, and any code with a non-numeric character and two to five characters `us`. A code of
// numerals other than ASCII digits has no kind.
std::optional<SecurityKind> kindForCode(std::u16string_view code);
std::optional<SecurityKind> kindForCode(std::string_view code);

// `hk` for `hk`, `us` for `us`, `a` for every other market.
SecurityKind defaultKind(QuoteMarket market);

// The market an exchange tag names, in any case: SH and SS `sh`, SZ `sz`, BJ `bj`, HK `hk`,
// US `us`.
std::optional<QuoteMarket> marketForTag(std::u16string_view tag);

// Whether the span [start, start + length) is glued to a neighbouring letter or digit by a
// hyphen, slash or underscore (NVDA-XYZ, 1/NVDA, NVDA_1), so it is part of a longer token.
bool isGluedTicker(std::u16string_view text, std::size_t start, std::size_t length);

} // namespace nerevo::CodeScan
