#pragma once

// The rules every part of the program applies to a security code: normalising a typed or
// captured code, telling its market, and building its quote-page address. Pure functions,
// callable from any thread.

#include "recognition/StockModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nerevo {

// Why no quote-page address could be built: a complete sentence for the user.
struct QuoteError {
    std::string message;

    bool operator==(const QuoteError&) const = default;
};

// The address of a quote page, or why there is none.
using QuoteURLResult = std::variant<std::string, QuoteError>;

namespace StockCodeRules {

// Trims white space, upper-cases, drops one exchange prefix (SH, SZ, BJ, HK) when digits
// follow it, then one suffix (.SH, .SZ, .SS, .BJ, .HK, .US). "sh600519 " → "600519",
// "00700.hk" → "00700", "SH600519.SH" → "SH600519" (the prefix stays: its rest is not all
// digits). May be empty.
std::u16string normalize(std::u16string_view code);
std::string normalize(std::string_view code);

// The market of a code, or none when it is no valid code. The code is normalised here, twice,
// so that "SH600519.SH" is `sh` as well: six ASCII digits by the code-prefix table, five ASCII
// digits beginning with 0 or 8 for Hong Kong, two to five ASCII capitals for the US. Other
// numerals (full-width, Arabic-Indic, 五) never make a code. Never yields `unknown`.
std::optional<QuoteMarket> market(std::u16string_view code);
std::optional<QuoteMarket> market(std::string_view code);

// The https address of the code's quote page on the site. A code without a market, or a
// Beijing code on tencent (which has no Beijing pages), gives a QuoteError.
QuoteURLResult quoteURL(std::string_view code, QuoteSite site);

// The host of a site's public quote pages.
std::string_view host(QuoteSite site);

} // namespace StockCodeRules
} // namespace nerevo
