/*
 * Translates the model's enums to and from their raw text, supplies display labels, and defines
 * the entry handle's constructors and the shared default options. The toRaw functions hold the
 * spelling of each value, and the FromRaw functions search by calling them, so the two directions
 * agree as long as a value is in both the switch and the searched list. Text from a lexicon takes
 * a more tolerant path, which tries the raw spelling first and then lower-cased synonyms. Text
 * that no parser recognises comes back as nullopt, not as a default value.
 */
#include "recognition/StockModel.h"

#include "recognition/Utf16.h"

#include <algorithm>

namespace nerevo {

StockEntryRef::StockEntryRef() {
    // One empty entry for all default handles; it is never freed, so it owns nothing.
    static const StockEntry empty;
    // The aliasing constructor pairs an empty owner with a real address: get() is non-null while
    // use_count() is 0, so copying this pointer touches no reference count.
    entry_ = std::shared_ptr<const StockEntry>(std::shared_ptr<const StockEntry>(), &empty);
}

StockEntryRef::StockEntryRef(StockEntry entry)
    : entry_(std::make_shared<const StockEntry>(std::move(entry))) {}

// A null pointer is kept as given; the shared empty entry is not put in its place.
StockEntryRef::StockEntryRef(std::shared_ptr<const StockEntry> entry)
    : entry_(std::move(entry)) {}

std::string_view toRaw(SecurityKind kind) {
    switch (kind) {
    case SecurityKind::a:
        return "a";
    case SecurityKind::b:
        return "b";
    case SecurityKind::fund:
        return "fund";
    case SecurityKind::bond:
        return "bond";
    case SecurityKind::hk:
        return "hk";
    case SecurityKind::us:
        return "us";
    }
    // Reached only by a value without a case above. Its text reads back as SecurityKind::a, so a
    // new kind needs its own case.
    return "a";
}

// The match is exact and case-sensitive: "hk" is found, "HK" is not.
std::optional<SecurityKind> securityKindFromRaw(std::string_view raw) {
    for (SecurityKind kind : kAllSecurityKinds) {
        if (toRaw(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view displayName(SecurityKind kind) {
    switch (kind) {
    case SecurityKind::a:
        return "A 股";
    case SecurityKind::b:
        return "B 股";
    case SecurityKind::fund:
        return "ETF / 场内基金";
    case SecurityKind::bond:
        return "可转债";
    case SecurityKind::hk:
        return "港股";
    case SecurityKind::us:
        return "美股";
    }
    return "A 股";
}

std::string_view shortName(SecurityKind kind) {
    return kind == SecurityKind::fund ? std::string_view("ETF") : displayName(kind);
}

// Absent, blank and unknown text all give nullopt. For example " ETF " is trimmed to "ETF", fails
// the raw comparison, is lowered to "etf" and gives fund.
std::optional<SecurityKind> securityKindFromLexiconKind(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    // The kinds are ASCII words, nearly always written as such: lower-cased byte by byte. Any
    // other text goes through full case mapping (the Kelvin sign lowers to k).
    std::string lower;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    if (std::all_of(text->begin(), text->end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string_view trimmed = *text;
        while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) {
            trimmed.remove_prefix(1);
        }
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) {
            trimmed.remove_suffix(1);
        }
        // Every lexicon of thousands of items asks this for each: the usual word, written as
        // the raw value, is answered without a copy.
        if (const std::optional<SecurityKind> kind = securityKindFromRaw(trimmed)) {
            return kind;
        }
        lower.assign(trimmed);
        for (char& c : lower) {
            // Adding 32 takes 'A' (65) to 'a' (97), independent of the locale.
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
    } else {
        const std::u16string wide = utf16::fromUtf8(*text);
        lower = utf16::toUtf8(utf16::toLower(utf16::trimSpacesAndTabs(wide)));
    }
    if (lower == "a" || lower == "ashare")
        return SecurityKind::a;
    if (lower == "b" || lower == "bshare")
        return SecurityKind::b;
    if (lower == "fund" || lower == "etf")
        return SecurityKind::fund;
    if (lower == "bond" || lower == "cb")
        return SecurityKind::bond;
    if (lower == "hk" || lower == "hongkong")
        return SecurityKind::hk;
    if (lower == "us" || lower == "usstock")
        return SecurityKind::us;
    return std::nullopt;
}

std::string_view toRaw(QuoteMarket market) {
    switch (market) {
    case QuoteMarket::unknown:
        return "unknown";
    case QuoteMarket::sh:
        return "sh";
    case QuoteMarket::sz:
        return "sz";
    case QuoteMarket::bj:
        return "bj";
    case QuoteMarket::hk:
        return "hk";
    case QuoteMarket::us:
        return "us";
    }
    return "unknown";
}

// The word "unknown" is itself a value and gives QuoteMarket::unknown, whereas an unrecognised
// word gives nullopt. A new market must be added to this list as well as to toRaw.
std::optional<QuoteMarket> quoteMarketFromRaw(std::string_view raw) {
    for (QuoteMarket market : {QuoteMarket::unknown, QuoteMarket::sh, QuoteMarket::sz,
                               QuoteMarket::bj, QuoteMarket::hk, QuoteMarket::us}) {
        if (toRaw(market) == raw) {
            return market;
        }
    }
    return std::nullopt;
}

// Every site other than xueqiu is written as "tencent", so a third site would need a branch here
// to survive a round trip.
std::string_view toRaw(QuoteSite site) {
    return site == QuoteSite::xueqiu ? "xueqiu" : "tencent";
}

std::optional<QuoteSite> quoteSiteFromRaw(std::string_view raw) {
    for (QuoteSite site : kAllQuoteSites) {
        if (toRaw(site) == raw) {
            return site;
        }
    }
    return std::nullopt;
}

std::string_view displayName(QuoteSite site) {
    return site == QuoteSite::xueqiu ? "雪球" : "腾讯自选股";
}

std::string_view toRaw(MatchKind kind) {
    switch (kind) {
    case MatchKind::code:
        return "code";
    case MatchKind::name:
        return "name";
    case MatchKind::alias:
        return "alias";
    case MatchKind::pinyin:
        return "pinyin";
    }
    return "code";
}

std::optional<MatchKind> matchKindFromRaw(std::string_view raw) {
    for (MatchKind kind : {MatchKind::code, MatchKind::name, MatchKind::alias, MatchKind::pinyin}) {
        if (toRaw(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

// An etfType on an entry of another kind is ignored, and the comparison is exact, so "Active"
// gives no label.
std::optional<std::string> StockEntry::etfTypeLabel() const {
    if (kind != SecurityKind::fund || !etfType) {
        return std::nullopt;
    }
    if (*etfType == "active") {
        return "主动ETF";
    }
    if (*etfType == "passive") {
        return "被动ETF";
    }
    return std::nullopt;
}

// Only whether connect is non-empty counts; its content does not change the label.
std::optional<std::string> StockEntry::connectLabel() const {
    if (kind == SecurityKind::hk && !connect.empty()) {
        return "港股通";
    }
    return std::nullopt;
}

// Built on the first call, with thread-safe initialisation, and shared by all callers afterwards.
const RecognizerOptions& RecognizerOptions::defaultOptions() {
    static const RecognizerOptions options;
    return options;
}

// An empty list allows every kind; a list of hk alone rejects us.
bool RecognizerOptions::allows(SecurityKind kind) const {
    return enabledKinds.empty() ||
           std::find(enabledKinds.begin(), enabledKinds.end(), kind) != enabledKinds.end();
}

} // namespace nerevo
