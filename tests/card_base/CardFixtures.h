#pragma once

#include "recognition/StockModel.h"

#include <string>
#include <utility>

namespace nerevo::test {

inline StockHit hit(std::string code, std::string name, QuoteMarket market = QuoteMarket::sh,
                    SecurityKind kind = SecurityKind::a, MatchKind match = MatchKind::name) {
    StockHit h;
    h.entry = StockEntry(std::move(code), std::move(name), market, kind);
    h.matchKind = match;
    return h;
}

inline StockHit prelisting(std::string code, std::string name,
                           std::optional<std::string> applyCode = {},
                           std::optional<std::string> listingDate = {}) {
    StockHit h = hit(std::move(code), std::move(name));
    h.entry = StockEntry(h.entry->code, h.entry->name, QuoteMarket::sh, SecurityKind::a, {}, {}, {},
                         true, std::move(applyCode), std::move(listingDate));
    return h;
}

} // namespace nerevo::test
