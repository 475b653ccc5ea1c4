// The name pass: names, aliases and nicknames of the lexicon found in the compacted text, the
// gates that ask for stock vocabulary where a name alone is weak, and which listings of an
// accepted name the text supports.

#include "recognition/RecognitionWordTables.h"
#include "recognition/StockRecognizerInternal.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

namespace nerevo {

using namespace stock_recognizer;

namespace {

// Whether a text may be a word of a few lists that every candidate name is looked up in: a
// bit per first unit, last unit and length, tested before the lists' own look-ups, which most
// candidates would otherwise reach.
class WordFilter {
public:
    explicit WordFilter(std::initializer_list<std::span<const std::u16string_view>> lists) {
        for (const auto& words : lists) {
            for (std::u16string_view word : words) {
                if (word.empty()) {
                    empty_ = true;
                    continue;
                }
                const std::uint32_t bit = bitOf(word);
                bits_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
            }
        }
    }

    bool mayHold(std::u16string_view text) const {
        if (text.empty()) {
            return empty_;
        }
        const std::uint32_t bit = bitOf(text);
        return ((bits_[bit >> 6] >> (bit & 63)) & 1) != 0;
    }

private:
    static std::uint32_t bitOf(std::u16string_view text) {
        const std::uint32_t ends = static_cast<std::uint32_t>(text.front()) << 16 | text.back();
        return ((ends + static_cast<std::uint32_t>(text.size())) * 0x9E3779B1u) >> (32 - kBits);
    }
    static constexpr unsigned kBits = 12;

    std::array<std::uint64_t, (1u << kBits) / 64> bits_{};
    bool empty_ = false;
};

const WordFilter& riskyNames() {
    static const WordFilter filter{RiskyNameTable::foreignInstitutions(),
                                   RiskyNameTable::namesNeedingContext()};
    return filter;
}

std::optional<MarketGroup> groupOf(QuoteMarket market) {
    switch (market) {
    case QuoteMarket::hk:
        return MarketGroup::hongKong;
    case QuoteMarket::us:
        return MarketGroup::us;
    case QuoteMarket::sh:
    case QuoteMarket::sz:
    case QuoteMarket::bj:
        return MarketGroup::aShare;
    case QuoteMarket::unknown:
        break;
    }
    return std::nullopt;
}

// Whether the name, lower-cased, is the lower-cased text: toLower(fromUtf8(name)) == lowered,
// read straight from the UTF-8 while the name holds only ASCII and CJK (which has no case).
bool lowersTo(std::string_view name, std::u16string_view lowered) {
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t n = name.size();
    std::size_t k = 0;
    for (std::size_t i = 0; i < n;) {
        const unsigned b = s[i];
        char16_t unit = 0;
        if (b < 0x80) {
            unit = static_cast<char16_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
        } else if (b >= 0xE3 && b <= 0xE9 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
                   (s[i + 2] & 0xC0) == 0x80) {
            // U+3000 to U+9FFF.
            unit = static_cast<char16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3Fu) << 6) |
                                         (s[i + 2] & 0x3Fu));
            i += 3;
        } else {
            return utf16::toLower(utf16::fromUtf8(name)) == lowered;
        }
        if (k == lowered.size() || lowered[k] != unit) {
            return false;
        }
        ++k;
    }
    return k == lowered.size();
}

// Whether the entries under a name key hold a US security whose name the key is; the
// candidate comes lower-cased.
bool isUsName(std::u16string_view lowered, StockLexicon::Entries entries) {
    return std::any_of(entries.begin(), entries.end(), [&](const StockEntry* entry) {
        return entry->kind == SecurityKind::us && lowersTo(entry->name, lowered);
    });
}
// The entries under the name key followed by those of the same text as a nickname, each code
// once; `joined` holds them.
StockLexicon::Entries joinNicknames(StockLexicon::Entries entries, StockLexicon::Entries nicknamed,
                                    std::vector<const StockEntry*>& joined) {
    if (nicknamed.empty()) {
        return entries;
    }
    joined.assign(entries.begin(), entries.end());
    for (const StockEntry* entry : nicknamed) {
        if (std::none_of(joined.begin(), joined.end(), [&](const StockEntry* kept) {
                return utf16::same(kept->code, entry->code);
            })) {
            joined.push_back(entry);
        }
    }
    return joined;
}

// Whether 指数 follows the position, at most one space between, as part of an index name:
// 指数级 (exponential), 指数基金 and 指数ETF (the fund itself) are not.
bool followedByIndexWord(std::u16string_view text, std::size_t end) {
    if (end < text.size() && text[end] == u' ') {
        ++end;
    }
    // Asked after every candidate name: the first unit turns most away.
    if (end >= text.size() || text[end] != u'指') {
        return false;
    }
    const std::u16string_view rest = text.substr(end);
    if (!rest.starts_with(u"指数")) {
        return false;
    }
    const std::u16string_view after = rest.substr(2);
    return !after.starts_with(u"级") && !after.starts_with(u"基金") && !after.starts_with(u"ETF") &&
           !after.starts_with(u" ETF");
}

} // namespace

void StockRecognizer::recognizeNames(std::u16string_view normalized, Work& work) const {
    const StockLexicon& lexicon = *lexicon_;
    if (!work.compactedMade) {
        work.makeCompacted(normalized);
    }
    const std::pmr::vector<std::size_t>& removed = work.removed;
    // Where keys start is found by walking the lexicon's key tree over the lower-cased text;
    // only a text whose lower case depends on context falls back to a look-up per length.
    const std::optional<std::u16string>& lowered = work.lowered;
    const std::u16string_view text = work.compacted;
    const std::size_t length = text.size();
    const std::size_t minLength = static_cast<std::size_t>(std::max(1, options_.minNameLength));
    const std::size_t window =
        std::min(length, std::max(lexicon.maxNameLength(), lexicon.maxNicknameLength()));
    if (length == 0 || window < static_cast<std::size_t>(std::max(0, options_.minNameLength))) {
        return;
    }
    const bool hasNicknames = lexicon.nicknameKeyCount() > 0;
    const std::size_t weakLimit =
        static_cast<std::size_t>(std::max(0, options_.weakMatchMaxTextLength));
    const WordList& stockWords = stockContextWords();
    const WordFilter& risky = riskyNames();

    // The codes of the code pass where they stand in the compacted text: no removed space
    // precedes a code's first unit, so a position moves by the spaces removed before it.
    std::pmr::vector<Work::Written> written(work.written, &work.memory);
    for (Work::Written& code : written) {
        code.position -= static_cast<std::size_t>(
            std::lower_bound(removed.begin(), removed.end(), code.position) - removed.begin());
    }
    // The code written right after a name (at most one space between: 青岛啤酒(00168.HK)), or
    // an empty one.
    const auto codeAfter = [&](std::size_t end) -> std::string_view {
        for (const Work::Written& code : written) {
            if (code.position == end || (code.position == end + 1 && text[end] == u' ')) {
                return code.code;
            }
        }
        return {};
    };

    // The h units at p of the text or of its lower case: p and h come from the walk and the
    // loop, which stay inside the text, so no bounds are checked.
    const auto unitsAt = [](std::u16string_view of, std::size_t p, std::size_t h) {
        return std::u16string_view(of.data() + p, h);
    };

    std::vector<StockLexicon::NameKey>& keys = work.keys;
    const auto keysAt = [&](std::size_t p, std::size_t longest) {
        if (lowered) {
            lexicon.nameKeys(unitsAt(*lowered, p, length - p), longest, keys);
            return;
        }
        keys.clear();
        for (std::size_t h = minLength; h <= longest; ++h) {
            const std::u16string_view candidate = unitsAt(text, p, h);
            StockLexicon::NameKey key{
                h, lexicon.entries(candidate),
                hasNicknames ? lexicon.nicknameEntries(candidate) : StockLexicon::Entries{}, false};
            if (!key.names.empty() || !key.nicknames.empty()) {
                const std::u16string lower = utf16::toLower(candidate);
                key.strong = lexicon.strongNicknames().contains(lower);
                key.usName = isUsName(lower, key.names);
                keys.push_back(key);
            }
        }
    };
    // The candidate of h units at p, lower-cased.
    std::u16string loweredByIcu;
    const auto lowerAt = [&](std::size_t p, std::size_t h) -> std::u16string_view {
        if (lowered) {
            return unitsAt(*lowered, p, h);
        }
        loweredByIcu = utf16::toLower(text.substr(p, h));
        return loweredByIcu;
    };
    // Whether the nickname entries of a key hold the code of one of the entries.
    const auto matches = [](StockLexicon::Entries nicknamed, StockLexicon::Entries entries) {
        return std::any_of(nicknamed.begin(), nicknamed.end(), [&](const StockEntry* listed) {
            return std::any_of(entries.begin(), entries.end(), [&](const StockEntry* given) {
                return utf16::same(listed->code, given->code);
            });
        });
    };

    // The places where a key may start, gathered first.
    std::pmr::vector<std::uint32_t> starts(length + 1, 0, &work.memory);
    std::size_t startCount = 0;
    if (lowered) {
        startCount = lexicon.keyPlaces(*lowered, starts.data());
    } else {
        for (std::size_t q = 0; q < length; ++q) {
            starts[startCount++] = static_cast<std::uint32_t>(q);
        }
    }
    // Passes over the places before `end`, inside a name or index taken, in one run: a test at
    // every place would be one branch that turns with every name.
    const auto skipTo = [&](std::size_t& next, std::size_t end) {
        while (next + 1 < startCount && starts[next + 1] < end) {
            ++next;
        }
    };
    for (std::size_t next = 0; next < startCount; ++next) {
        const std::size_t p = starts[next];
        // 沪深 is the pair of exchanges, not the start of a name.
        if (text[p] == u'深' && p >= 1 && text[p - 1] == u'沪') {
            continue;
        }
        keysAt(p, std::min(length - p, window));
        // The lengths of the name taken and of the index name it is part of; 0 for none (keys
        // are never empty).
        std::size_t accepted = 0;
        std::size_t partOfIndex = 0;
        StockLexicon::Entries entries;
        for (auto it = keys.rbegin(); it != keys.rend() && it->length >= minLength && accepted == 0;
             ++it) {
            const std::size_t h = it->length;
            const std::u16string_view candidate = unitsAt(text, p, h);
            entries = it->names;
            if (entries.empty() && hasNicknames) {
                entries = it->nicknames;
            } else if (hasNicknames && it->usName) {
                // A US security's Chinese name does not hide the securities that go by it as
                // a nickname (理想汽车): theirs follow the name's.
                entries = joinNicknames(entries, it->nicknames, work.joined);
            }
            if (entries.empty()) {
                continue;
            }
            // 恒生高息股指数 is an index named after a fund, not the fund.
            if (followedByIndexWord(text, p + h)) {
                partOfIndex = h;
                break;
            }
            bool nickname = matches(it->nicknames, entries);
            bool strong = nickname && it->strong;

            // An ETF name without its manager (沪深300ETF) names the manager's fund when the
            // manager stands right before or after it.
            const StockEntry& first = *entries.front();
            if (first.kind == SecurityKind::fund &&
                candidate.find(u"ETF") != std::u16string_view::npos &&
                first.name != utf16::toUtf8(candidate)) {
                std::optional<std::u16string_view> manager = FundCompanyNames::nameBefore(text, p);
                if (!manager) {
                    manager = FundCompanyNames::nameAfter(text, p + h);
                }
                if (manager) {
                    std::u16string extended(candidate);
                    extended.append(*manager);
                    const StockLexicon::Entries named = lexicon.entries(extended);
                    if (named.empty()) {
                        break;
                    }
                    entries = named;
                    nickname = false;
                    strong = false;
                }
            }

            if (h != length) {
                const auto near = [&](const WordList& words) {
                    return nearWords(text, lowered, p, h, words);
                };
                const auto repeated = [&] {
                    if (!lowered) {
                        return isRepeatedMention(text, candidate);
                    }
                    const std::u16string_view all = *lowered;
                    const std::size_t earliest = all.find(all.substr(p, h));
                    return all.find(all.substr(p, h), earliest + h) != std::u16string_view::npos;
                };
                const bool mayBeRisky = risky.mayHold(candidate);
                if (mayBeRisky && RiskyNameTable::isForeignInstitution(candidate)) {
                    continue;
                }
                // A Latin name begins with an ASCII unit: most candidates are turned away here.
                if (candidate[0] < 0x80 && isLatinName(candidate) &&
                    (!hasLatinBoundaries(text, p, h) || AcronymBlocklist::contains(candidate) ||
                     UsCodeBlocklist::contains(candidate))) {
                    continue;
                }
                if (mayBeRisky && RiskyNameTable::needsContext(candidate) &&
                    (near(sectorWords()) || !near(riskyNameContextWords()))) {
                    continue;
                }
                if (strong && normalized.size() > weakLimit && !near(stockWords) && !repeated()) {
                    continue;
                }
                if (nickname && !strong && !near(stockWords)) {
                    continue;
                }
                if (h < 3 && !nickname && !near(stockWords)) {
                    continue;
                }
            }
            // A name ending in digits is not cut out of a longer number.
            if (utf16::isAsciiDigit(candidate.back()) && p + h < length &&
                utf16::isAsciiDigit(text[p + h])) {
                continue;
            }
            accepted = h;
        }
        if (partOfIndex != 0) {
            skipTo(next, p + partOfIndex);
            continue;
        }
        if (accepted == 0) {
            continue;
        }

        const std::size_t h = accepted;
        const std::u16string_view candidate = unitsAt(text, p, h);
        StockLexicon::Entries listings = entries;
        if (!options_.enabledKinds.empty()) {
            work.listings.clear();
            std::copy_if(entries.begin(), entries.end(), std::back_inserter(work.listings),
                         [&](const StockEntry* entry) { return options_.allows(entry->kind); });
            listings = work.listings;
        }
        if (options_.dedupeListingsByCode) {
            listings = chooseListings(listings, codeAfter(p + h), normalized, work);
        }
        const std::u16string_view loweredCandidate = lowerAt(p, h);
        for (const StockEntry* entry : listings) {
            if (!work.insert(entry->code)) {
                continue;
            }
            const bool fullName = lowersTo(entry->name, loweredCandidate);
            work.addHit(entry, nullptr, fullName ? MatchKind::name : MatchKind::alias,
                        fullName ? 0.9 : 0.85, text, candidate);
        }
        skipTo(next, p + h);
    }
}

StockLexicon::Entries StockRecognizer::chooseListings(StockLexicon::Entries listings,
                                                      std::string_view writtenCode,
                                                      std::u16string_view normalized,
                                                      Work& work) const {
    // Keeps the listings that pass the test in work.kept; how many.
    const auto keep = [&](auto test) {
        work.kept.clear();
        std::copy_if(listings.begin(), listings.end(), std::back_inserter(work.kept), test);
        return work.kept.size();
    };
    // A name written with its code names that code's security and no other.
    if (!writtenCode.empty()) {
        keep([&](const StockEntry* entry) { return utf16::same(entry->code, writtenCode); });
        return work.kept;
    }
    if (listings.size() < 2) {
        return listings;
    }
    // Those kept because the code pass saw their code are already seen and add nothing.
    if (keep([&](const StockEntry* entry) { return work.seenByCodePass(entry->code); }) > 0) {
        return work.kept;
    }
    if (work.codePassKind &&
        keep([&](const StockEntry* entry) { return entry->kind == *work.codePassKind; }) == 1) {
        return work.kept;
    }
    // 港股午后，中国平安跌1.2%: the listing of the one market the text speaks of.
    if (const std::optional<MarketGroup> market = work.marketOf(normalized)) {
        if (keep([&](const StockEntry* entry) { return groupOf(entry->market) == market; }) > 0) {
            return work.kept;
        }
    }
    return listings;
}

} // namespace nerevo
