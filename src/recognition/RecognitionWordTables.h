#pragma once

// The fixed vocabularies of recognition, compiled into the program. Each list keeps the order
// in which it is written here; the membership tests build their hash sets once, on first use,
// under a thread-safe one-time initialisation. None of them is configurable.
//
// Texts are UTF-16, the working form of recognition; positions are UTF-16 units.

#include "recognition/StockModel.h"
#include "recognition/TraditionalToSimplifiedTable.h"

#include <optional>
#include <span>
#include <string_view>

namespace nerevo {

// One row of the code-prefix table: a six-digit code beginning with `prefix` is listed on
// `market` as `kind`.
struct CodePrefix {
    std::u16string_view prefix;
    QuoteMarket market;
    SecurityKind kind;
};

namespace GeneratedRecognitionTables {

// Words that make a nearby short name, nickname or two-letter ticker credible (63). Compared
// lower-cased inside a lower-cased window, so the English words match in any case.
std::span<const std::u16string_view> stockContextWords();
// Words of which a brand-like listed name needs one nearby (65).
std::span<const std::u16string_view> riskyNameContextWords();
// Words that, near a brand-like listed name, make it a theme rather than a security (7).
std::span<const std::u16string_view> sectorWords();

// The 40 rows deciding exchange and kind of a six-digit code, in search order. No prefix is a
// prefix of another; codes that no row begins (4xxxxx other than 430, 7xxxxx, 39xxxx …) have
// neither market nor kind.
std::span<const CodePrefix> codePrefixes();
// The first row whose prefix begins the code, or none.
const CodePrefix* codePrefixFor(std::u16string_view code);

// 123 pairs in the layout of TraditionalToSimplifiedTable::pairs. They repeat pairs of the main
// map except 線→线, 開→开, 畫→画 and 滙→汇 (滙豐), which only they provide.
extern const std::u16string_view extraTraditionalPairs;
// The main map overlaid with the additional pairs: the map the normaliser applies, once per
// character (薴 becomes 苧 although 苧 itself maps to 苎).
const CharacterMap& characterMap();

} // namespace GeneratedRecognitionTables

// Market and index words that are never names or pinyin tokens (55).
namespace StopWords {
std::span<const std::u16string_view> words();
// Exact, case-sensitive membership; false for an empty text.
bool contains(std::u16string_view text);
} // namespace StopWords

// Latin acronyms and common words that are never a US ticker, a whole-selection ticker or a
// pinyin token, nor a Latin name inside a longer text (286 entries, AES and AVG twice).
namespace AcronymBlocklist {
std::span<const std::u16string_view> entries();
// Compared lower-cased on both sides; false for an empty text.
bool contains(std::u16string_view text);
} // namespace AcronymBlocklist

// The exchange tags and BYD: never US tickers (the pinyin pass does not consult this list).
namespace UsCodeBlocklist {
std::span<const std::u16string_view> entries();
// Compared lower-cased on both sides; false for an empty text.
bool contains(std::u16string_view text);
} // namespace UsCodeBlocklist

// Fund managers' short names, which complete an ETF name written before or after them (51).
namespace FundCompanyNames {
std::span<const std::u16string_view> names();
// The longest name in UTF-16 units (6, 国海富兰克林).
std::size_t maxLength();
// The name that ends exactly at position p of the text, longest first; names have at least
// two units. None also for a position outside the text.
std::optional<std::u16string_view> nameBefore(std::u16string_view text, std::size_t p);
// The name that starts exactly at position q, longest first.
std::optional<std::u16string_view> nameAfter(std::u16string_view text, std::size_t q);
} // namespace FundCompanyNames

// Listed names that are also brands, places or foreign institutions.
namespace RiskyNameTable {
// Names that need a context word nearby (41).
std::span<const std::u16string_view> namesNeedingContext();
// Foreign institutions, never matched by name inside a longer text (4).
std::span<const std::u16string_view> foreignInstitutions();
// Exact membership; false for an empty text.
bool needsContext(std::u16string_view text);
bool isForeignInstitution(std::u16string_view text);
} // namespace RiskyNameTable

// Shanghai index codes, which share their digits with Shenzhen stock codes (000001 is 上证指数
// and 平安银行), with the names the index goes by.
struct IndexCode {
    std::u16string_view code;
    std::span<const std::u16string_view> names;
};
namespace IndexCodes {
std::span<const IndexCode> rows();
// The row of the code, or none.
const IndexCode* find(std::u16string_view code);
} // namespace IndexCodes

// Words that tie a text to one market: a name listed in several markets is the listing of the
// market the text speaks of.
namespace MarketWords {
std::span<const std::u16string_view> hongKong();
std::span<const std::u16string_view> aShare(); // Shanghai, Shenzhen and Beijing
std::span<const std::u16string_view> us();
} // namespace MarketWords

// Currency codes, which right after an amount (12亿HKD) are neither a ticker nor initials.
namespace CurrencyCodes {
std::span<const std::u16string_view> codes();
// Exact membership; false for an empty text.
bool contains(std::u16string_view text);
} // namespace CurrencyCodes

} // namespace nerevo
