#include "recognition/StockLexicon.h"

#include "core/Utf8Text.h"
#include "recognition/CodeScan.h"
#include "recognition/LexiconSanitizer.h"
#include "recognition/RecognitionWordTables.h"
#include "recognition/StockCodeRules.h"
#include "recognition/Utf16.h"

#include <algorithm>

namespace nerevo {

LexiconError LexiconError::missing(std::string path) {
    LexiconError error;
    error.kind = Kind::missing;
    error.path = std::move(path);
    return error;
}

LexiconError LexiconError::countMismatch(std::int64_t declared, std::int64_t actual) {
    LexiconError error;
    error.kind = Kind::countMismatch;
    error.declared = declared;
    error.actual = actual;
    return error;
}

std::string LexiconError::description() const {
    if (kind == Kind::missing) {
        return "找不到股票词库文件：" + path;
    }
    return "股票词库 count=" + std::to_string(declared) + " 与实际条目数 " +
           std::to_string(actual) + " 不一致";
}

namespace {

std::optional<QuoteMarket> marketOfItem(const LexiconDocument::Item& item) {
    const std::string upper = utf16::toUtf8(utf16::toUpper(utf16::fromUtf8(item.market)));
    if (upper == "SH") {
        return QuoteMarket::sh;
    }
    if (upper == "SZ") {
        return QuoteMarket::sz;
    }
    if (upper == "BJ") {
        return QuoteMarket::bj;
    }
    if (upper == "HK") {
        return QuoteMarket::hk;
    }
    if (upper == "US") {
        return QuoteMarket::us;
    }
    return StockCodeRules::market(std::string_view(item.code));
}

} // namespace

StockLexiconResult StockLexicon::build(LexiconDocument document) {
    return build(std::move(document), BuildOptions{});
}

StockLexiconResult StockLexicon::build(LexiconDocument document, const BuildOptions& options) {
    const auto actual = static_cast<std::int64_t>(document.items.size());
    if (document.count != actual) {
        return LexiconError::countMismatch(document.count, actual);
    }
    std::vector<StockEntry> entries;
    entries.reserve(document.items.size());
    for (LexiconDocument::Item& item : document.items) {
        if (Utf8Text::isBlank(item.code) || Utf8Text::isBlank(item.name)) {
            continue;
        }
        const std::optional<QuoteMarket> market = marketOfItem(item);
        if (!market) {
            continue;
        }
        std::optional<SecurityKind> kind = securityKindFromLexiconKind(item.kind);
        if (!kind) {
            kind = CodeScan::kindForCode(std::string_view(item.code));
        }
        entries.emplace_back(std::move(item.code), std::move(item.name), *market,
                             kind.value_or(CodeScan::defaultKind(*market)),
                             options.indexPinyin ? std::move(item.pinyin) : std::nullopt,
                             std::move(item.aliases).value_or(std::vector<std::string>{}),
                             std::move(item.etfType), item.prelisting.value_or(false),
                             std::move(item.applyCode), std::move(item.listingDate),
                             std::move(item.connect).value_or(std::vector<std::string>{}));
    }
    std::vector<std::pair<std::string, std::string>> nicknames;
    std::vector<std::string> strong;
    if (document.nicknames) {
        nicknames.reserve(document.nicknames->size());
        for (LexiconDocument::Nickname& row : *document.nicknames) {
            if (row.strength &&
                utf16::toLower(utf16::fromUtf8(*row.strength)) == std::u16string_view(u"strong")) {
                strong.push_back(row.alias);
            }
            nicknames.emplace_back(std::move(row.alias), std::move(row.code));
        }
    }
    return std::make_shared<const StockLexicon>(std::move(entries), std::move(document.version),
                                                options.enabledKinds, std::move(nicknames), strong,
                                                options.indexPinyin, options.indexNicknames);
}

StockLexicon::StockLexicon(std::vector<StockEntry> entries, std::string version,
                           std::vector<SecurityKind> enabledKinds,
                           std::vector<std::pair<std::string, std::string>> nicknames,
                           const std::vector<std::string>& strongNicknames, bool indexPinyin,
                           bool indexNicknames)
    : version_(std::move(version)) {
    for (SecurityKind kind : enabledKinds) {
        if (std::find(enabledKinds_.begin(), enabledKinds_.end(), kind) == enabledKinds_.end()) {
            enabledKinds_.push_back(kind);
        }
    }
    for (const std::string& alias : strongNicknames) {
        strongNicknames_.insert(utf16::toLower(utf16::fromUtf8(alias)));
    }
    // The entries are not moved again once the maps point into them.
    entries_.reserve(entries.size());
    for (StockEntry& entry : entries) {
        if (!entry.code.empty()) {
            entries_.push_back(std::move(entry));
        }
    }
    byCode_.reserve(entries_.size());
    allByCode_.reserve(entries_.size());
    for (KeyMap* map : {&byName_, &byPinyin_, &allByName_}) {
        map->reserve(entries_.size());
    }
    byNickname_.reserve(indexNicknames ? nicknames.size() : 0);

    const auto enabled = [this](SecurityKind kind) {
        return enabledKinds_.empty() ||
               std::find(enabledKinds_.begin(), enabledKinds_.end(), kind) != enabledKinds_.end();
    };
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        const StockEntry& entry = entries_[i];
        allByCode_.insert_or_assign(std::string_view(entry.code), &entry);
        ++kindCounts_[entry.kind];

        const std::vector<std::string> aliases =
            LexiconSanitizer::acceptedAliases(entry.name, entry.aliases, entry.kind);
        const bool fullName = LexiconSanitizer::indexesFullName(entry.name, entry.kind);
        const std::u16string name = utf16::fromUtf8(entry.name);
        std::vector<std::u16string> wideAliases;
        wideAliases.reserve(aliases.size());
        for (const std::string& alias : aliases) {
            wideAliases.push_back(utf16::fromUtf8(alias));
        }

        if (fullName) {
            addName(allByName_, name, i);
        }
        if (fullName || entry.kind == SecurityKind::us) {
            for (const std::u16string& alias : wideAliases) {
                addKey(allByName_, alias, i);
            }
        }
        if (!enabled(entry.kind)) {
            continue;
        }
        byCode_.insert_or_assign(std::string_view(entry.code), &entry);
        if (fullName) {
            addName(byName_, name, i);
        }
        for (const std::u16string& alias : wideAliases) {
            addKey(byName_, alias, i);
        }
        if (indexPinyin && entry.kind != SecurityKind::us && entry.pinyin &&
            !entry.pinyin->empty()) {
            addKey(byPinyin_, utf16::fromUtf8(*entry.pinyin), i);
        }
    }

    if (indexNicknames) {
        declaredNicknames_.reserve(nicknames.size());
        for (auto& [alias, code] : nicknames) {
            const std::u16string wide = utf16::fromUtf8(alias);
            if (utf16::trimSpacesAndTabs(wide).empty() || code.empty()) {
                continue;
            }
            if (const auto found = byCode_.find(code); found != byCode_.end()) {
                addKey(byNickname_, wide,
                       static_cast<std::uint32_t>(found->second - entries_.data()));
            }
            declaredNicknames_.emplace_back(std::move(alias), std::move(code));
        }
    }

    for (KeyMap* map : {&byName_, &byPinyin_, &byNickname_, &allByName_}) {
        map->finish(entries_);
    }
    std::vector<std::u16string_view> nameKeys;
    byName_.appendKeys(nameKeys);
    byNickname_.appendKeys(nameKeys);
    nameTree_.build(std::move(nameKeys));
}

const std::shared_ptr<const StockLexicon>& StockLexicon::empty() {
    static const std::shared_ptr<const StockLexicon> lexicon = std::make_shared<const StockLexicon>(
        std::vector<StockEntry>{}, "empty", std::vector<SecurityKind>{},
        std::vector<std::pair<std::string, std::string>>{}, std::vector<std::string>{});
    return lexicon;
}

const StockEntry* StockLexicon::entry(std::string_view code) const {
    const auto found = byCode_.find(code);
    return found == byCode_.end() ? nullptr : found->second;
}

const StockEntry* StockLexicon::entryOfAnyKind(std::string_view code) const {
    const auto found = allByCode_.find(code);
    return found == allByCode_.end() ? nullptr : found->second;
}

StockLexicon::Entries StockLexicon::entries(std::u16string_view name) const {
    return byName_.find(utf16::toLower(name));
}

StockLexicon::Entries StockLexicon::allEntries(std::u16string_view name) const {
    return allByName_.find(utf16::toLower(name));
}

StockLexicon::Entries StockLexicon::nicknameEntries(std::u16string_view text) const {
    return byNickname_.find(utf16::toLower(text));
}

StockLexicon::Entries StockLexicon::pinyinEntries(std::u16string_view text) const {
    return byPinyin_.find(utf16::toLower(text));
}

void StockLexicon::nameKeyLengths(std::u16string_view lowered, std::size_t maxLength,
                                  std::vector<std::size_t>& lengths) const {
    lengths.clear();
    nameTree_.walk(lowered, maxLength, [&](std::size_t length) { lengths.push_back(length); });
}

bool StockLexicon::nicknameMatches(std::u16string_view text, Entries entries) const {
    if (entries.empty()) {
        return false;
    }
    for (const StockEntry* listed : nicknameEntries(text)) {
        for (const StockEntry* given : entries) {
            if (listed->code == given->code) {
                return true;
            }
        }
    }
    return false;
}

bool StockLexicon::isStrongNickname(std::u16string_view text, Entries entries) const {
    return strongNicknames_.contains(utf16::toLower(text)) && nicknameMatches(text, entries);
}

void StockLexicon::addKey(KeyMap& map, std::u16string_view text, std::uint32_t entry) {
    const std::u16string_view trimmed = utf16::trimSpacesAndTabs(text);
    if (trimmed.size() < 2 || StopWords::contains(trimmed)) {
        return;
    }
    map.add(utf16::toLower(trimmed), entry);
}

void StockLexicon::addName(KeyMap& map, std::u16string_view name, std::uint32_t entry) {
    addKey(map, name, entry);
    // *ST样本 is also found as ST样本, as long as three characters remain.
    const std::size_t stars = std::min(name.find_first_not_of(u'*'), name.size());
    if (stars > 0 && utf16::graphemeCount(name.substr(stars)) > 2) {
        addKey(map, name.substr(stars), entry);
    }
}

void StockLexicon::KeyMap::add(std::u16string key, std::uint32_t entry) {
    const auto slot = static_cast<std::uint32_t>(ranges_.size());
    const auto [where, inserted] = ranges_.try_emplace(std::move(key), Range{slot, 0});
    postings_.emplace_back(where->second.begin, entry);
}

void StockLexicon::KeyMap::finish(const std::vector<StockEntry>& entries) {
    // Counting sort of the postings by slot keeps each key's entries in the order added.
    const std::size_t slots = ranges_.size();
    std::vector<std::uint32_t> starts(slots + 1, 0);
    for (const auto& [slot, entry] : postings_) {
        ++starts[slot + 1];
    }
    for (std::size_t i = 0; i < slots; ++i) {
        starts[i + 1] += starts[i];
    }
    std::vector<std::uint32_t> grouped(postings_.size());
    {
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (const auto& [slot, entry] : postings_) {
            grouped[next[slot]++] = entry;
        }
    }
    postings_ = {};

    // One entry per code and key: the first one added stays. Lists are short, so a look-back
    // is cheaper than a set; only a long list gets one.
    lists_.reserve(grouped.size());
    std::vector<Range> finalRanges(slots);
    std::unordered_set<std::string_view> codes;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const auto begin = static_cast<std::uint32_t>(lists_.size());
        const bool longList = starts[slot + 1] - starts[slot] > 16;
        codes.clear();
        for (std::uint32_t i = starts[slot]; i < starts[slot + 1]; ++i) {
            const StockEntry* candidate = &entries[grouped[i]];
            const bool repeated = longList ? !codes.insert(candidate->code).second
                                           : std::any_of(lists_.begin() + begin, lists_.end(),
                                                         [&](const StockEntry* kept) {
                                                             return kept->code == candidate->code;
                                                         });
            if (!repeated) {
                lists_.push_back(candidate);
            }
        }
        finalRanges[slot] = {begin, static_cast<std::uint32_t>(lists_.size()) - begin};
    }
    lists_.shrink_to_fit();

    for (auto& [key, range] : ranges_) {
        range = finalRanges[range.begin];
        longestKey_ = std::max(longestKey_, key.size());
    }
}

void StockLexicon::KeyMap::appendKeys(std::vector<std::u16string_view>& keys) const {
    for (const auto& [key, range] : ranges_) {
        keys.push_back(key);
    }
}

void StockLexicon::KeyTree::build(std::vector<std::u16string_view> keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    units_.assign(1, 0);
    isKey_.assign(1, false);
    children_.clear();
    // Breadth first, so that the children of each node get consecutive numbers and the
    // numbers of first children grow with the node number. A node stands for the keys
    // [begin, end) that share its first `depth` units.
    struct Pending {
        std::size_t begin;
        std::size_t end;
        std::size_t depth;
    };
    std::vector<Pending> queue{{0, keys.size(), 0}};
    for (std::size_t node = 0; node < queue.size(); ++node) {
        auto [begin, end, depth] = queue[node];
        // Sorted, a key that ends here comes first.
        if (begin < end && keys[begin].size() == depth) {
            isKey_[node] = true;
            ++begin;
        }
        children_.push_back(static_cast<std::uint32_t>(queue.size()));
        while (begin < end) {
            const char16_t unit = keys[begin][depth];
            std::size_t stop = begin + 1;
            while (stop < end && keys[stop][depth] == unit) {
                ++stop;
            }
            queue.push_back({begin, stop, depth + 1});
            units_.push_back(unit);
            isKey_.push_back(false);
            begin = stop;
        }
    }
    children_.push_back(static_cast<std::uint32_t>(queue.size()));
    rootChildren_.clear();
    if (children_[1] - children_[0] > kRootSearchLimit) {
        rootChildren_.assign(0x10000, 0);
        for (std::uint32_t node = children_[0]; node < children_[1]; ++node) {
            rootChildren_[units_[node]] = node;
        }
    }
}

std::uint32_t StockLexicon::KeyTree::child(std::uint32_t node, char16_t unit) const {
    if (node == 0 && !rootChildren_.empty()) {
        return rootChildren_[unit];
    }
    const auto first = units_.begin() + children_[node];
    const auto last = units_.begin() + children_[node + 1];
    const auto found = std::lower_bound(first, last, unit);
    return found == last || *found != unit ? 0 : static_cast<std::uint32_t>(found - units_.begin());
}

template <class Found>
void StockLexicon::KeyTree::walk(std::u16string_view text, std::size_t maxLength,
                                 Found found) const {
    if (children_.empty()) {
        return;
    }
    std::uint32_t node = 0;
    const std::size_t limit = std::min(maxLength, text.size());
    for (std::size_t i = 0; i < limit; ++i) {
        node = child(node, text[i]);
        if (node == 0) {
            return;
        }
        if (isKey_[node]) {
            found(i + 1);
        }
    }
}

StockLexicon::Entries StockLexicon::KeyMap::find(const std::u16string& lowered) const {
    const auto found = ranges_.find(lowered);
    if (found == ranges_.end()) {
        return {};
    }
    return Entries(lists_.data() + found->second.begin, found->second.count);
}

} // namespace nerevo
