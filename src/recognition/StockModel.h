#pragma once

// The value types that recognition and most of the application exchange: the kind of a
// security, its market, the quote sites, how a hit was matched, one lexicon entry, one
// recognised security, one scanned code and the options of one recognition. All are plain
// values (a hit shares its immutable lexicon entry): copy them freely and pass them between
// threads.
//
// Texts are UTF-8. Positions are counted in UTF-16 code units of the text that was searched
// (the normalised text, or its compacted form for name hits).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nerevo {

// The kind of a security. Raw values equal the case names and are stored in settings.
enum class SecurityKind { a, b, fund, bond, hk, us };

// Every kind in its fixed listing order.
inline constexpr SecurityKind kAllSecurityKinds[] = {SecurityKind::a,    SecurityKind::b,
                                                     SecurityKind::fund, SecurityKind::bond,
                                                     SecurityKind::hk,   SecurityKind::us};

std::string_view toRaw(SecurityKind kind);
// Exact, case-sensitive: only the six raw values convert.
std::optional<SecurityKind> securityKindFromRaw(std::string_view raw);
// The long label of the settings window and the diagnostics report ("ETF / 场内基金").
std::string_view displayName(SecurityKind kind);
// The compact label of a result-card row ("ETF").
std::string_view shortName(SecurityKind kind);
// The `kind` value of a lexicon item, read leniently: trimmed of spaces and tabs, any case,
// with the synonyms "ashare", "bshare", "etf", "cb", "hongkong" and "usstock".
std::optional<SecurityKind> securityKindFromLexiconKind(std::optional<std::string_view> text);

// The market a security is listed on. The code rules never yield `unknown`; it marks an
// entry whose market was not determined.
enum class QuoteMarket { unknown, sh, sz, bj, hk, us };

std::string_view toRaw(QuoteMarket market);
std::optional<QuoteMarket> quoteMarketFromRaw(std::string_view raw);

// The outside quote web sites of the browser fallback; settings keep the raw value.
enum class QuoteSite { xueqiu, tencent };

inline constexpr QuoteSite kAllQuoteSites[] = {QuoteSite::xueqiu, QuoteSite::tencent};

std::string_view toRaw(QuoteSite site);
std::optional<QuoteSite> quoteSiteFromRaw(std::string_view raw);
// "雪球" or "腾讯自选股".
std::string_view displayName(QuoteSite site);

// How a hit was matched. The declaration order is the ranking order: codes first.
enum class MatchKind { code, name, alias, pinyin };

std::string_view toRaw(MatchKind kind);
std::optional<MatchKind> matchKindFromRaw(std::string_view raw);

// One security of the lexicon.
struct StockEntry {
    StockEntry() = default;
    // All fields in order; the trailing ones default to absent or empty.
    StockEntry(std::string code, std::string name, QuoteMarket market, SecurityKind kind,
               std::optional<std::string> pinyin = {}, std::vector<std::string> aliases = {},
               std::optional<std::string> etfType = {}, bool prelisting = false,
               std::optional<std::string> applyCode = {},
               std::optional<std::string> listingDate = {}, std::vector<std::string> connect = {})
        : code(std::move(code))
        , name(std::move(name))
        , market(market)
        , kind(kind)
        , pinyin(std::move(pinyin))
        , aliases(std::move(aliases))
        , etfType(std::move(etfType))
        , prelisting(prelisting)
        , applyCode(std::move(applyCode))
        , listingDate(std::move(listingDate))
        , connect(std::move(connect)) {}

    // Six digits for Shanghai, Shenzhen and Beijing, five for Hong Kong, the US ticker.
    std::string code;
    std::string name;
    QuoteMarket market = QuoteMarket::unknown;
    SecurityKind kind = SecurityKind::a;
    // Pinyin initials of the name; absent when the lexicon has none or they are not indexed.
    std::optional<std::string> pinyin;
    std::vector<std::string> aliases;
    // For funds: "active" or "passive".
    std::optional<std::string> etfType;
    // Not listed yet: there is no quote page, so nothing can be jumped to.
    bool prelisting = false;
    // Subscription code of a new share before its listing.
    std::optional<std::string> applyCode;
    // As the lexicon writes it; never parsed.
    std::optional<std::string> listingDate;
    // Stock Connect programmes of a Hong Kong security.
    std::vector<std::string> connect;

    // "主动ETF" or "被动ETF" for a fund whose etfType is exactly "active" or "passive".
    std::optional<std::string> etfTypeLabel() const;
    // "港股通" for a Hong Kong security with any Connect label; the labels are not examined.
    std::optional<std::string> connectLabel() const;

    bool operator==(const StockEntry&) const = default;
};

// A shared, immutable lexicon entry: copying one is a reference count, not a dozen strings and
// lists. The entry it refers to keeps its owner (the lexicon) alive. Compared by value. A
// default one refers to an empty entry.
class StockEntryRef {
public:
    StockEntryRef();
    // An entry of its own, such as a placeholder or a test's entry.
    StockEntryRef(StockEntry entry);
    // An entry held by another object, made with shared_ptr's aliasing constructor.
    explicit StockEntryRef(std::shared_ptr<const StockEntry> entry);

    const StockEntry& operator*() const { return *entry_; }
    const StockEntry* operator->() const { return entry_.get(); }

    friend bool operator==(const StockEntryRef& a, const StockEntryRef& b) {
        return a.entry_ == b.entry_ || *a.entry_ == *b.entry_;
    }

private:
    std::shared_ptr<const StockEntry> entry_;
};

// One recognised security in a text.
struct StockHit {
    // The lexicon entry, or a placeholder for a code that the lexicon does not hold.
    StockEntryRef entry;
    MatchKind matchKind = MatchKind::code;
    // Exactly as written in the searched text.
    std::string matchedText;
    // Fixed per match kind: 1.0 known code, 0.95 unknown code, 0.9 name, 0.85 alias or
    // nickname, 0.7 pinyin initials.
    double confidence = 0;
    // Start of the match, in UTF-16 units of the searched text.
    int position = 0;
    // Context signatures of the two units before and after the match (ContextSignature.h).
    std::string leftContext;
    std::string rightContext;

    bool operator==(const StockHit&) const = default;
};

// One explicit code found by the code scanner.
struct CodeMatch {
    // The code without tag or suffix; short Hong Kong codes padded to five digits.
    std::string code;
    QuoteMarket market = QuoteMarket::unknown;
    SecurityKind kind = SecurityKind::a;
    // The whole matched span, tags, dot and inner spaces included.
    std::string matchedText;
    // Start of the span in UTF-16 units of the normalised text.
    int position = 0;

    bool operator==(const CodeMatch&) const = default;
};

// Funds and bonds rank before B shares.
inline constexpr SecurityKind kDefaultKindPriority[] = {SecurityKind::a,    SecurityKind::fund,
                                                        SecurityKind::bond, SecurityKind::b,
                                                        SecurityKind::hk,   SecurityKind::us};

// The options of one recognition. A default-constructed value holds the defaults.
struct RecognizerOptions {
    bool enablePinyin = true;
    // The name pass: names, aliases and nicknames.
    bool enableNameMatch = true;
    // Shortest name-pass candidate, in UTF-16 units.
    int minNameLength = 2;
    // Longest text (UTF-16 units) that counts as a short selection, where every scanned US
    // ticker may pass; in longer texts up to weakMatchMaxTextLength only tickers of three
    // letters or more.
    int shortSelectionMaxLength = 16;
    // Longest text (UTF-16 units) in which weak evidence counts.
    int weakMatchMaxTextLength = 40;
    // Ranking tie-break, earlier first; unlisted kinds rank after all listed ones.
    std::vector<SecurityKind> kindPriority{std::begin(kDefaultKindPriority),
                                           std::end(kDefaultKindPriority)};
    // Kinds that may be recognised; empty means every kind.
    std::vector<SecurityKind> enabledKinds;
    // Keep explicit codes that the lexicon does not hold.
    bool allowUnknownCodes = false;
    // When one name matches several listings, keep only those the text supports.
    bool dedupeListingsByCode = true;

    // The shared default value (`default` is a C++ keyword). Copy it and change fields.
    static const RecognizerOptions& defaultOptions();

    // True when enabledKinds is empty or holds the kind.
    bool allows(SecurityKind kind) const;

    bool operator==(const RecognizerOptions&) const = default;
};

} // namespace nerevo
