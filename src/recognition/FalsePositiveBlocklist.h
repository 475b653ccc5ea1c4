#pragma once

// The user's not-this-one marks: a recognised security the user rejected for a piece of text,
// so that the same wrong hit is not offered again. The marks live in the settings record; the
// operations here are pure functions that take a list and return a new one.

#include "recognition/StockModel.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

// Raw values equal the case names.
enum class FalsePositiveScope {
    // Only where the text stands in the same context signatures (everywhere when the mark holds
    // no context).
    pattern,
    // Wherever the text is recognised as this security.
    global,
};

std::string_view toRaw(FalsePositiveScope scope);
std::optional<FalsePositiveScope> falsePositiveScopeFromRaw(std::string_view raw);

struct FalsePositiveMark {
    std::string text;                // the matched text of the rejected hit
    std::string code;                // the rejected security's code
    std::optional<std::string> name; // for display only
    // A damaged stored entry decodes to this scope; new marks start as `pattern`.
    FalsePositiveScope scope = FalsePositiveScope::global;
    std::string leftContext;  // ContextSignature of the hit
    std::string rightContext; // ContextSignature of the hit

    bool operator==(const FalsePositiveMark&) const = default;
};

namespace FalsePositiveBlocklist {

// A normalised list never holds more; the oldest marks go first.
inline constexpr std::size_t maxMarks = 200;

// The marks while the not-this-one option is on, else none.
std::vector<FalsePositiveMark> activeMarks(const std::vector<FalsePositiveMark>& marks,
                                           bool showNotThis);

struct Partition {
    std::vector<StockHit> kept;
    std::vector<StockHit> suppressed;
};

// Splits hits into those no mark matches and those a mark suppresses; both keep hit order.
Partition partition(const std::vector<StockHit>& hits, const std::vector<FalsePositiveMark>& marks);

// Trimmed marks, without empty ones and later duplicates, at most maxMarks of the newest.
std::vector<FalsePositiveMark> normalize(const std::vector<FalsePositiveMark>& marks);

// Same trimmed text and code ignoring case, same scope, same trimmed contexts. The name does
// not count.
bool isSameMark(const FalsePositiveMark& a, const FalsePositiveMark& b);

// Appends a `pattern` mark for the rejected hit, moving an existing same mark to the end.
std::vector<FalsePositiveMark> addMark(const std::vector<FalsePositiveMark>& marks,
                                       const StockHit& hit);

// Gives the first mark that is the same as `mark` (its current scope included) the new scope.
std::vector<FalsePositiveMark> setScope(const std::vector<FalsePositiveMark>& marks,
                                        const std::optional<FalsePositiveMark>& mark,
                                        FalsePositiveScope scope);

std::vector<FalsePositiveMark> removeMark(const std::vector<FalsePositiveMark>& marks,
                                          const std::optional<FalsePositiveMark>& mark);

// How the settings list shows a mark: 「茅台」 over 贵州茅台（600519）　·　这种写法 ^…中中.
struct MarkDescription {
    std::string title;
    std::optional<std::string> detail;

    bool operator==(const MarkDescription&) const = default;
};
MarkDescription describe(const std::optional<FalsePositiveMark>& mark);

// "中中…99"; a missing or empty side shows as "…".
std::string contextLabel(std::optional<std::string_view> left,
                         std::optional<std::string_view> right);

} // namespace FalsePositiveBlocklist

} // namespace nerevo
