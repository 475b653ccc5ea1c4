/*
 * Keeps a list of marks saying that a certain text is not a certain security, and splits
 * recognised hits into kept and suppressed ones by that list. Functions that match against or edit
 * the list first normalise it, pairing each mark with a comparable key, and the editing ones strip
 * the keys again before returning. Lists run from oldest to newest, which is what the size cap
 * relies on. Inputs are never changed: each edit returns a new list that the caller has to store.
 */
#include "recognition/FalsePositiveBlocklist.h"

#include "recognition/Utf16.h"

#include <algorithm>
#include <compare>
#include <set>

#include <unicode/ustring.h>

namespace nerevo {

std::string_view toRaw(FalsePositiveScope scope) {
    return scope == FalsePositiveScope::pattern ? "pattern" : "global";
}

// The match is exact and case-sensitive, and the two spellings have to stay those that toRaw
// writes, or a scope would not survive a round trip.
std::optional<FalsePositiveScope> falsePositiveScopeFromRaw(std::string_view raw) {
    if (raw == "pattern") {
        return FalsePositiveScope::pattern;
    }
    if (raw == "global") {
        return FalsePositiveScope::global;
    }
    return std::nullopt;
}

namespace FalsePositiveBlocklist {

namespace {

// White space and line breaks off both ends.
std::u16string trimmed16(std::string_view text) {
    const std::u16string wide = utf16::fromUtf8(text);
    return std::u16string(utf16::trimWhiteSpace(wide));
}

std::string trimmed(std::string_view text) {
    return utf16::toUtf8(trimmed16(text));
}

// Spaces and tabs only: a line break inside a lexicon name stays.
std::string trimmedSpaces(std::string_view text) {
    const std::u16string wide = utf16::fromUtf8(text);
    const auto isSpace = [](char16_t c) {
        // Trimming stops at the first line break it meets: "\n 茅台 " loses only its last space.
        const bool lineBreak = (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
        return c == u'\t' || (utf16::isWhiteSpace(c) && !lineBreak);
    };
    return utf16::toUtf8(utf16::trim(wide, isSpace));
}

// Case folding only, so that comparing folded texts is a case-insensitive comparison.
std::u16string folded(std::u16string_view text) {
    // The first attempt assumes that folding keeps the length. For "ß" the buffer of 1 overflows,
    // ICU reports 2, and the second attempt writes "ss".
    std::u16string out(text.size(), u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), text.data(),
                          static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(length)); // full folding may grow (ß → ss)
            continue;
        }
        // A buffer filled exactly leaves no room for a terminator, which ICU reports as a warning,
        // and U_SUCCESS accepts that. Other failures give an empty string.
        out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
        break;
    }
    return out;
}

// What identifies a mark, in comparable form: text and code trimmed and folded, contexts
// trimmed.
struct MarkKey {
    // The name is left out, so marks that differ only in name count as the same. Scope is part of
    // the key, so a pattern mark and a global mark for one text and code can stand side by side.
    std::u16string text;
    std::u16string code;
    FalsePositiveScope scope;
    std::u16string left;
    std::u16string right;

    // Supplies the ordering that std::set needs as well as the equality used when searching and
    // removing.
    auto operator<=>(const MarkKey&) const = default;
};

MarkKey keyOf(const FalsePositiveMark& mark) {
    return MarkKey{folded(trimmed16(mark.text)), folded(trimmed16(mark.code)), mark.scope,
                   trimmed16(mark.leftContext), trimmed16(mark.rightContext)};
}

struct KeyedMark {
    FalsePositiveMark mark;
    MarkKey key;
};

// Drops the oldest marks beyond the cap.
void cap(std::vector<KeyedMark>& marks) {
    // With maxMarks + 2 entries the first two go, so new marks have to be appended at the end.
    if (marks.size() > maxMarks) {
        marks.erase(marks.begin(), marks.end() - static_cast<std::ptrdiff_t>(maxMarks));
    }
}

void removeSame(std::vector<KeyedMark>& marks, const MarkKey& key) {
    std::erase_if(marks, [&](const KeyedMark& m) { return m.key == key; });
}

// The normalised list with the key of every mark, so that callers compare without
// converting again.
std::vector<KeyedMark> normalizeKeyed(const std::vector<FalsePositiveMark>& marks) {
    std::vector<KeyedMark> result;
    result.reserve(std::min(marks.size(), maxMarks));
    std::set<MarkKey> seen;
    for (const FalsePositiveMark& mark : marks) {
        const std::u16string text = trimmed16(mark.text);
        const std::u16string code = trimmed16(mark.code);
        // A mark without text or code could not name a hit, so it is dropped before it can take up
        // a place under the cap.
        if (text.empty() || code.empty()) {
            continue;
        }
        MarkKey key{folded(text), folded(code), mark.scope, trimmed16(mark.leftContext),
                    trimmed16(mark.rightContext)};
        // The first of several equal marks stays, with its own spelling and name: after "NVDA", a
        // mark for " nvda " with the same code, scope and contexts is skipped. The set stores a
        // copy, so key can still be read and moved below.
        if (!seen.insert(key).second) {
            continue;
        }
        // Text and code keep their original case here; only the key is folded.
        FalsePositiveMark clean{
            utf16::toUtf8(text), utf16::toUtf8(code),     std::nullopt,
            mark.scope,          utf16::toUtf8(key.left), utf16::toUtf8(key.right)};
        if (mark.name) {
            if (std::string name = trimmed(*mark.name); !name.empty()) {
                clean.name = std::move(name);
            }
        }
        result.push_back({std::move(clean), std::move(key)});
    }
    cap(result);
    return result;
}

std::vector<FalsePositiveMark> marksOf(std::vector<KeyedMark> keyed) {
    std::vector<FalsePositiveMark> marks;
    marks.reserve(keyed.size());
    for (KeyedMark& entry : keyed) {
        marks.push_back(std::move(entry.mark));
    }
    return marks;
}

} // namespace

std::vector<FalsePositiveMark> activeMarks(const std::vector<FalsePositiveMark>& marks,
                                           bool showNotThis) {
    // Turning the option off yields an empty list, so nothing is suppressed, while the caller's
    // marks stay as they are.
    return showNotThis ? marks : std::vector<FalsePositiveMark>{};
}

bool isSameMark(const FalsePositiveMark& a, const FalsePositiveMark& b) {
    return keyOf(a) == keyOf(b);
}

std::vector<FalsePositiveMark> normalize(const std::vector<FalsePositiveMark>& marks) {
    return marksOf(normalizeKeyed(marks));
}

// Each hit lands in exactly one of the two lists, and both keep the order of the input. The entry
// of a hit is dereferenced, so it must be set.
Partition partition(const std::vector<StockHit>& hits,
                    const std::vector<FalsePositiveMark>& marks) {
    Partition result;
    if (hits.empty()) {
        return result;
    }
    // Done once before the loop, so that the marks are not trimmed and folded again for each hit.
    const std::vector<KeyedMark> keyed = normalizeKeyed(marks);
    for (const StockHit& hit : hits) {
        const std::u16string text = folded(trimmed16(hit.matchedText));
        const std::u16string code = folded(trimmed16(hit.entry->code));
        const std::u16string left = trimmed16(hit.leftContext);
        const std::u16string right = trimmed16(hit.rightContext);
        const bool suppressed = std::any_of(keyed.begin(), keyed.end(), [&](const KeyedMark& m) {
            const MarkKey& key = m.key;
            if (key.text != text || key.code != code) {
                return false;
            }
            // A global mark ignores the surroundings, and so does a pattern mark with two empty
            // contexts. Otherwise both sides must be equal: a mark with "中" and "$" does not
            // suppress a hit with "中" and "9".
            return key.scope == FalsePositiveScope::global ||
                   (key.left.empty() && key.right.empty()) ||
                   (key.left == left && key.right == right);
        });
        (suppressed ? result.suppressed : result.kept).push_back(hit);
    }
    return result;
}

// Marking the same hit again removes the earlier mark and appends the new one, which makes it the
// newest and the last to fall to the cap. A hit with blank text or code adds nothing.
std::vector<FalsePositiveMark> addMark(const std::vector<FalsePositiveMark>& marks,
                                       const StockHit& hit) {
    std::vector<KeyedMark> result = normalizeKeyed(marks);
    FalsePositiveMark mark;
    mark.text = trimmed(hit.matchedText);
    mark.code = trimmed(hit.entry->code);
    if (std::string name = trimmedSpaces(hit.entry->name); !name.empty()) {
        mark.name = std::move(name);
    }
    mark.scope = FalsePositiveScope::pattern;
    mark.leftContext = trimmed(hit.leftContext);
    mark.rightContext = trimmed(hit.rightContext);
    if (!mark.text.empty() && !mark.code.empty()) {
        // The key has to be built before the mark is moved into the list.
        MarkKey key = keyOf(mark);
        removeSame(result, key);
        result.push_back({std::move(mark), std::move(key)});
        cap(result);
    }
    return marksOf(std::move(result));
}

std::vector<FalsePositiveMark> setScope(const std::vector<FalsePositiveMark>& marks,
                                        const std::optional<FalsePositiveMark>& mark,
                                        FalsePositiveScope scope) {
    std::vector<KeyedMark> result = normalizeKeyed(marks);
    if (mark) {
        // The key includes the scope, so the mark passed in must still carry its present scope,
        // not the new one; without a match the list comes back merely normalised.
        const MarkKey key = keyOf(*mark);
        const auto it = std::find_if(result.begin(), result.end(),
                                     [&](const KeyedMark& m) { return m.key == key; });
        if (it != result.end()) {
            // The entry keeps its place and its contexts, so a mark made global can go back to the
            // same pattern. Its key still holds the old scope, which does no harm as marksOf
            // discards it.
            it->mark.scope = scope;
        }
    }
    return marksOf(std::move(result));
}

std::vector<FalsePositiveMark> removeMark(const std::vector<FalsePositiveMark>& marks,
                                          const std::optional<FalsePositiveMark>& mark) {
    std::vector<KeyedMark> result = normalizeKeyed(marks);
    if (mark) {
        // Compares whole keys, so removing a pattern mark leaves a global one for the same text
        // and code in place.
        removeSame(result, keyOf(*mark));
    }
    return marksOf(std::move(result));
}

MarkDescription describe(const std::optional<FalsePositiveMark>& mark) {
    const std::string text = mark ? trimmed(mark->text) : std::string();
    // A missing mark also ends here, so the code below can dereference it.
    if (text.empty()) {
        return {"（无效条目）", std::nullopt};
    }
    const std::string scopeLabel =
        mark->scope == FalsePositiveScope::global
            ? std::string("整只屏蔽")
            : "这种写法 " + contextLabel(mark->leftContext, mark->rightContext);
    const std::string code = trimmed(mark->code);
    if (code.empty()) {
        return {"「" + text + "」", scopeLabel};
    }
    const std::string name = mark->name ? trimmed(*mark->name) : std::string();
    const std::string prefix = name.empty() ? code : name + "（" + code + "）";
    return {"「" + text + "」", prefix + "　·　" + scopeLabel};
}

std::string contextLabel(std::optional<std::string_view> left,
                         std::optional<std::string_view> right) {
    const auto side = [](std::optional<std::string_view> context) {
        std::string text = context ? trimmed(*context) : std::string();
        return text.empty() ? std::string("…") : text;
    };
    // Left "中A" and right "$" give "中A…$". A missing or blank side shows as "…", so two of them
    // give "………".
    return side(left) + "…" + side(right);
}

} // namespace FalsePositiveBlocklist

} // namespace nerevo
