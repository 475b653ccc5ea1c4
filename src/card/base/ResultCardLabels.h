#pragma once

// The result card's texts: header, code line, detail line, footer hint, the not-yet-listed
// status, and the page and range lines of its paging and scrolling.

#include "recognition/StockModel.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nerevo::ResultCardLabels {

inline constexpr std::string_view separator = " · ";
inline constexpr std::string_view wideSeparator = "　·　";

// "识别到 <count> 个标的".
std::string header(int count);
// The code, "." and the market in capitals; for an entry not listed yet its subscription code
// and listing date after wide separators, where present.
std::string codeLine(const StockHit& hit);
// "新股未上市" for an entry not listed yet, the kind, the fund type, "港股通", the match kind.
std::string detail(const StockHit& hit);
std::string_view matchLabel(MatchKind kind);
// How to jump from the card, followed by the target; "新股未上市，暂不可跳转" alone when every
// shown hit is not listed yet.
std::string footerHint(std::span<const StockHit> hits, int count, bool keyboardNav,
                       std::string_view target);
// Why a hit that is not listed yet opens nothing.
std::string prelistingStatus(const std::optional<std::string>& applyCode);

// The header of a later page: "<start + 1>–<end> 只" for the half-open range.
std::string pageRangeHeader(int start, int end);
// "<page + 1> / <pageCount>".
std::string pageLine(int page, int pageCount);
// The scrolling list's range line, "<first + 1>–<last> / <total>".
std::string scrollRangeLine(int first, int last, int total);

} // namespace nerevo::ResultCardLabels
