#pragma once

// What both sides agree a request may carry: the version check, the loop test, the wire markets
// and the stock codes per market, and the short hash that logs carry in place of a code. Pure.

#include "remote/RemoteErrors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

// A wire market ("cn", "hk" or "us") and a code in its normal form.
struct RemoteWireStock {
    std::string market{};
    std::string code{};
    bool operator==(const RemoteWireStock&) const = default;
};

namespace RemoteValidation {

// The reason a protocol version a peer sent is refused ("E_VERSION_UNSUPPORTED" above this
// side's version, "E_VERSION_TOO_OLD" below its minimum), nothing when it is accepted.
std::optional<RemoteReason> checkVersion(std::int64_t version);
// The request started on this computer; an empty origin is never a loop.
bool isLoop(std::string_view origin, std::string_view self);
// This computer's market name as a wire market: "sh", "sz", "cn" → "cn", "hk", "us" (any case);
// nothing for every other text (Beijing and unknown markets are never handed over).
std::optional<std::string> normalizeMarket(std::string_view market);
// A received code checked against its wire market (compared exactly): "cn" takes 5 or 6 ASCII
// digits as they are, "hk" 1 to 5 digits padded to 5, "us" 1 to 10 ASCII letters, digits, "."
// or "-" starting with a letter, upper-cased.
std::optional<RemoteWireStock> normalizeCode(std::string_view market, std::string_view code);
// 16 lower-case hexadecimal digits of SHA-256 over "market|code", neither changed first.
std::string codeHash(std::string_view market, std::string_view code);
// codeHash of the wire form both sides log ("sh" and "cn" alike become "cn"); of the text as
// given when it has none.
std::string wireCodeHash(std::string_view market, std::string_view code);
// Some character is not an ASCII digit (full-width digits count as non-digits); false for "".
bool containsNonDigit(std::string_view text);
// "E_QUOTE_APP_NOT_RUNNING" when the quote application is installed, else
// "E_QUOTE_APP_NOT_INSTALLED".
std::string_view quoteAppErrorCode(bool installed);

} // namespace RemoteValidation

} // namespace nerevo
