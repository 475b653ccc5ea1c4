#include "recognition/StockLexicon.h"

#include "core/Utf8Text.h"
#include "core/WideVectors.h"
#include "recognition/CodeScan.h"
#include "recognition/LexiconSanitizer.h"
#include "recognition/RecognitionWordTables.h"
#include "recognition/StockCodeRules.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <bit>

#if defined(NEREVO_WIDE_VECTORS)
#include <immintrin.h>
#endif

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
    std::string upper;
    if (item.market.size() == 2 && static_cast<unsigned char>(item.market[0]) < 0x80 &&
        static_cast<unsigned char>(item.market[1]) < 0x80) {
        upper = item.market;
        for (char& c : upper) {
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    } else {
        upper = utf16::toUtf8(utf16::toUpper(utf16::fromUtf8(item.market)));
    }
    // Compared as views: their lengths are known here, so no comparison calls out.
    const std::string_view market = upper;
    if (market == "SH") {
        return QuoteMarket::sh;
    }
    if (market == "SZ") {
        return QuoteMarket::sz;
    }
    if (market == "BJ") {
        return QuoteMarket::bj;
    }
    if (market == "HK") {
        return QuoteMarket::hk;
    }
    if (market == "US") {
        return QuoteMarket::us;
    }
    return StockCodeRules::market(std::string_view(item.code));
}

} // namespace

StockLexiconResult StockLexicon::build(LexiconDocument document) {
    return build(std::move(document), BuildOptions{});
}

namespace {

// Utf8Text::isBlank, answered at once for a text that begins with a letter, a digit or an
// ideograph (lead bytes E4 to E9: U+4000 to U+9FFF, or ill-formed), as codes and names do.
bool isBlank(std::string_view text) {
    if (!text.empty()) {
        const auto first = static_cast<unsigned char>(text.front());
        if ((first < 0x80 && first != ' ' && first != '\t') || (first >= 0xE4 && first <= 0xE9)) {
            return false;
        }
    }
    return Utf8Text::isBlank(text);
}

// "strong" in any letter case. An ASCII text, as nearly every one is, is compared in place.
bool isStrong(std::string_view strength) {
    constexpr std::string_view kStrong = "strong";
    if (std::all_of(strength.begin(), strength.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::equal(strength.begin(), strength.end(), kStrong.begin(), kStrong.end(),
                          [](char c, char lower) {
                              return (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) ==
                                     lower;
                          });
    }
    return utf16::toLower(utf16::fromUtf8(strength)) == std::u16string_view(u"strong");
}

// Whether a unit at the end of a text is surely no space or tab, without asking ICU: an ASCII
// unit other than those two, or an ideograph, as codes, names and initials end with.
bool plainEnd(char16_t unit) {
    return (unit < 0x80 && unit != u' ' && unit != u'\t') || (unit >= 0x4E00 && unit <= 0x9FFF);
}

// utf16::toLower into a reused buffer: ASCII and the caseless CJK range are lowered in place,
// anything else by full case mapping.
void lowerInto(std::u16string_view text, std::u16string& out) {
    out.assign(text);
    for (char16_t& unit : out) {
        if (unit < 0x80) {
            unit = unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
        } else if (unit < 0x3000 || unit > 0x9FFF) {
            out = utf16::toLower(text);
            return;
        }
    }
}

// utf16::fromUtf8 into a buffer reused from text to text, which only ever grows; the view
// holds until the next call.
std::u16string_view widen(std::string_view text, std::u16string& buffer) {
    if (buffer.size() < text.size()) {
        buffer.resize(text.size());
    }
    char16_t* next = buffer.data();
    const bool wellFormed = Utf8Text::decode(text, [&](char32_t c) {
        if (c <= 0xFFFF) {
            *next++ = static_cast<char16_t>(c);
        } else {
            *next++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
            *next++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        }
    });
    if (wellFormed) {
        return {buffer.data(), static_cast<std::size_t>(next - buffer.data())};
    }
    buffer = utf16::fromUtf8(text);
    return buffer;
}

} // namespace

StockLexiconResult StockLexicon::build(LexiconDocument document, const BuildOptions& options) {
    const auto actual = static_cast<std::int64_t>(document.items.size());
    if (document.count != actual) {
        return LexiconError::countMismatch(document.count, actual);
    }
    std::vector<StockEntry> entries;
    entries.reserve(document.items.size());
    // Items repeat a handful of kind words, in runs: the last one read is remembered. The view
    // is of an item's own text, which stays in place while the items are read.
    std::optional<std::string_view> lastKindWord;
    std::optional<SecurityKind> lastKind;
    for (LexiconDocument::Item& item : document.items) {
        if (isBlank(item.code) || isBlank(item.name)) {
            continue;
        }
        const std::optional<QuoteMarket> market = marketOfItem(item);
        if (!market) {
            continue;
        }
        std::optional<SecurityKind> kind;
        if (item.kind) {
            if (lastKindWord != std::string_view(*item.kind)) {
                lastKindWord = *item.kind;
                lastKind = securityKindFromLexiconKind(item.kind);
            }
            kind = lastKind;
        }
        if (!kind) {
            kind = CodeScan::kindForCode(std::string_view(item.code));
        }
        // Field by field: each text is moved once, not through the constructor's parameters.
        StockEntry& entry = entries.emplace_back();
        entry.code = std::move(item.code);
        entry.name = std::move(item.name);
        entry.market = *market;
        entry.kind = kind.value_or(CodeScan::defaultKind(*market));
        if (options.indexPinyin) {
            entry.pinyin = std::move(item.pinyin);
        }
        if (item.aliases) {
            entry.aliases = std::move(*item.aliases);
        }
        entry.etfType = std::move(item.etfType);
        entry.prelisting = item.prelisting.value_or(false);
        entry.applyCode = std::move(item.applyCode);
        entry.listingDate = std::move(item.listingDate);
        if (item.connect) {
            entry.connect = std::move(*item.connect);
        }
    }
    std::vector<std::pair<std::string, std::string>> nicknames;
    std::vector<std::string> strong;
    if (document.nicknames) {
        nicknames.reserve(document.nicknames->size());
        for (LexiconDocument::Nickname& row : *document.nicknames) {
            if (row.strength && isStrong(*row.strength)) {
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
    // The entries are not moved again once the tables point into them.
    entries_ = std::move(entries);
    std::erase_if(entries_, [](const StockEntry& entry) { return entry.code.empty(); });
    // With every kind enabled the two code tables are one.
    allKindsEnabled_ = enabledKinds_.empty();
    if (!allKindsEnabled_) {
        byCode_.reserve(entries_.size());
    }
    allByCode_.reserve(entries_.size());
    for (KeyMap* map : {&byName_, &byPinyin_, &allByName_}) {
        map->reserve(entries_.size());
    }
    byNickname_.reserve(indexNicknames ? nicknames.size() : 0);

    const auto enabled = [this](SecurityKind kind) {
        return enabledKinds_.empty() ||
               std::find(enabledKinds_.begin(), enabledKinds_.end(), kind) != enabledKinds_.end();
    };
    // Texts and keys go through buffers reused from one to the next.
    std::u16string wide;
    std::u16string key;
    std::vector<std::u16string> nameKeys;
    std::vector<std::u16string> aliasKeys;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        const StockEntry& entry = entries_[i];
        allByCode_.assign(entries_, i);
        ++kindCounts_[entry.kind];

        const bool fullName = LexiconSanitizer::indexesFullName(entry.name, entry.kind);
        nameKeys.clear();
        if (fullName) {
            nameKeysOf(widen(entry.name, wide), nameKeys);
        }
        aliasKeys.clear();
        if (!entry.aliases.empty()) {
            for (const std::string& alias :
                 LexiconSanitizer::acceptedAliases(entry.name, entry.aliases, entry.kind)) {
                if (keyOf(widen(alias, wide), key)) {
                    aliasKeys.push_back(key);
                }
            }
        }

        for (const std::u16string& key : nameKeys) {
            allByName_.add(key, i);
        }
        if (fullName || entry.kind == SecurityKind::us) {
            for (const std::u16string& key : aliasKeys) {
                allByName_.add(key, i);
            }
        }
        if (!enabled(entry.kind)) {
            continue;
        }
        if (!allKindsEnabled_) {
            byCode_.assign(entries_, i);
        }
        for (const std::u16string& key : nameKeys) {
            byName_.add(key, i);
        }
        for (const std::u16string& key : aliasKeys) {
            byName_.add(key, i);
        }
        if (indexPinyin && entry.kind != SecurityKind::us && entry.pinyin &&
            !entry.pinyin->empty()) {
            if (keyOf(widen(*entry.pinyin, wide), key)) {
                byPinyin_.add(key, i);
            }
        }
    }

    if (indexNicknames) {
        declaredNicknames_.reserve(nicknames.size());
        for (auto& [alias, code] : nicknames) {
            const std::u16string_view text = widen(alias, wide);
            if (utf16::trimSpacesAndTabs(text).empty() || code.empty()) {
                continue;
            }
            if (const StockEntry* found = entry(code)) {
                if (keyOf(text, key)) {
                    byNickname_.add(key, static_cast<std::uint32_t>(found - entries_.data()));
                }
            }
            declaredNicknames_.emplace_back(std::move(alias), std::move(code));
        }
    }

    // By code, rows of one code in document order. A code's first eight bytes, packed into a
    // number in their order, decide nearly every comparison without reading the texts.
    {
        struct Row {
            std::uint64_t prefix;
            std::uint32_t index;
        };
        std::vector<Row> rows(declaredNicknames_.size());
        for (std::uint32_t i = 0; i < rows.size(); ++i) {
            const std::string& code = declaredNicknames_[i].second;
            std::uint64_t prefix = 0;
            for (std::size_t b = 0; b < 8; ++b) {
                prefix = prefix << 8 | (b < code.size() ? static_cast<unsigned char>(code[b]) : 0u);
            }
            rows[i] = {prefix, i};
        }
        std::sort(rows.begin(), rows.end(), [this](const Row& a, const Row& b) {
            if (a.prefix != b.prefix) {
                return a.prefix < b.prefix;
            }
            const int order =
                declaredNicknames_[a.index].second.compare(declaredNicknames_[b.index].second);
            return order != 0 ? order < 0 : a.index < b.index;
        });
        declaredByCode_.resize(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            declaredByCode_[i] = rows[i].index;
        }
    }
    for (KeyMap* map : {&byName_, &byPinyin_, &byNickname_, &allByName_}) {
        map->finish(entries_);
    }
    strongNicknameKey_.resize(byNickname_.size());
    if (!strongNicknames_.empty()) {
        for (std::uint32_t id = 0; id < byNickname_.size(); ++id) {
            strongNicknameKey_[id] = strongNicknames_.contains(std::u16string(byNickname_.key(id)));
        }
    }
    // Known per key, so that the name pass need not read the entries of every key it meets.
    usNameKey_.resize(byName_.size());
    for (std::uint32_t id = 0; id < byName_.size(); ++id) {
        const Entries listed = byName_.entriesOf(id);
        usNameKey_[id] = std::any_of(listed.begin(), listed.end(), [&](const StockEntry* entry) {
            return entry->kind == SecurityKind::us &&
                   utf16::toLower(utf16::fromUtf8(entry->name)) == byName_.key(id);
        });
    }
    nameTree_.build(byName_, byNickname_);
}

const std::shared_ptr<const StockLexicon>& StockLexicon::empty() {
    static const std::shared_ptr<const StockLexicon> lexicon = std::make_shared<const StockLexicon>(
        std::vector<StockEntry>{}, "empty", std::vector<SecurityKind>{},
        std::vector<std::pair<std::string, std::string>>{}, std::vector<std::string>{});
    return lexicon;
}

const StockEntry* StockLexicon::entry(std::string_view code) const {
    return (allKindsEnabled_ ? allByCode_ : byCode_).find(entries_, code);
}

std::size_t StockLexicon::enabledEntryCount() const {
    return (allKindsEnabled_ ? allByCode_ : byCode_).size();
}

const StockEntry* StockLexicon::entryOfAnyKind(std::string_view code) const {
    return allByCode_.find(entries_, code);
}

StockLexicon::CodeEntries StockLexicon::codeEntries(std::string_view code) const {
    const StockEntry* anyKind = allByCode_.find(entries_, code);
    // A code no entry has is in neither table.
    if (allKindsEnabled_ || !anyKind) {
        return {anyKind, anyKind};
    }
    return {byCode_.find(entries_, code), anyKind};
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

void StockLexicon::nameKeys(std::u16string_view lowered, std::size_t maxLength,
                            std::vector<NameKey>& keys) const {
    keys.clear();
    nameTree_.walk(lowered, maxLength, [&](std::size_t length, std::uint32_t node) {
        NameKey& key = keys.emplace_back();
        key.length = length;
        if (const std::int32_t id = nameTree_.nameKey(node); id >= 0) {
            key.names = byName_.entriesOf(static_cast<std::uint32_t>(id));
            key.usName = usNameKey_[static_cast<std::size_t>(id)];
        }
        if (const std::int32_t id = nameTree_.nicknameKey(node); id >= 0) {
            key.nicknames = byNickname_.entriesOf(static_cast<std::uint32_t>(id));
            key.strong = strongNicknameKey_[static_cast<std::size_t>(id)];
        }
    });
}

std::vector<std::string_view> StockLexicon::declaredNicknamesOf(std::string_view code) const {
    const auto byCode = [this](std::uint32_t row, std::string_view key) {
        return std::string_view(declaredNicknames_[row].second) < key;
    };
    std::vector<std::string_view> aliases;
    for (auto it = std::lower_bound(declaredByCode_.begin(), declaredByCode_.end(), code, byCode);
         it != declaredByCode_.end() && declaredNicknames_[*it].second == code; ++it) {
        aliases.push_back(declaredNicknames_[*it].first);
    }
    return aliases;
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

bool StockLexicon::keyOf(std::u16string_view text, std::u16string& key) {
    const std::u16string_view trimmed =
        !text.empty() && plainEnd(text.front()) && plainEnd(text.back())
            ? text
            : utf16::trimSpacesAndTabs(text);
    if (trimmed.size() < 2 || StopWords::contains(trimmed)) {
        return false;
    }
    lowerInto(trimmed, key);
    return true;
}

void StockLexicon::nameKeysOf(std::u16string_view name, std::vector<std::u16string>& keys) {
    std::u16string key;
    if (keyOf(name, key)) {
        keys.push_back(key);
    }
    // *ST样本 is also found as ST样本, as long as three characters remain.
    const std::size_t stars = std::min(name.find_first_not_of(u'*'), name.size());
    if (stars > 0 && utf16::graphemeCount(name.substr(stars)) > 2) {
        if (keyOf(name.substr(stars), key)) {
            keys.push_back(key);
        }
    }
}

namespace {

// FNV-1a: keys and codes are a few units long.
template <class Unit>
std::uint64_t hashOf(std::basic_string_view<Unit> text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (Unit unit : text) {
        hash = (hash ^ static_cast<std::uint64_t>(unit)) * 0x100000001b3ull;
    }
    return hash ^ (hash >> 29);
}

// Where a pair of units goes in an open-addressing table of the given power-of-two size: the
// high bits of a multiplicative hash, which depend on both units.
std::size_t pairSlot(std::uint32_t pair, std::size_t size) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(pair) * 0x9E3779B97F4A7C15ull) >>
                                    (64 - std::countr_zero(size)));
}

// A power of two with room for the count at a load of at most one half.
std::size_t tableSize(std::size_t count) {
    std::size_t size = 16;
    while (size < count * 2) {
        size *= 2;
    }
    return size;
}

} // namespace

void StockLexicon::CodeTable::reserve(std::size_t codes) {
    slots_.assign(tableSize(codes), 0);
}

void StockLexicon::CodeTable::assign(const std::vector<StockEntry>& entries, std::uint32_t entry) {
    if ((size_ + 1) * 2 > slots_.size()) {
        std::vector<std::uint32_t> old = std::move(slots_);
        slots_.assign(tableSize(size_ + 1), 0);
        size_ = 0;
        for (std::uint32_t slot : old) {
            if (slot != 0) {
                assign(entries, slot - 1);
            }
        }
    }
    const std::string_view code = entries[entry].code;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hashOf(code) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == 0) {
            slots_[i] = entry + 1;
            ++size_;
            return;
        }
        if (entries[slots_[i] - 1].code == code) {
            slots_[i] = entry + 1;
            return;
        }
    }
}

const StockEntry* StockLexicon::CodeTable::find(const std::vector<StockEntry>& entries,
                                                std::string_view code) const {
    if (size_ == 0) {
        return nullptr;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hashOf(code) & mask; slots_[i] != 0; i = (i + 1) & mask) {
        const StockEntry& candidate = entries[slots_[i] - 1];
        if (candidate.code == code) {
            return &candidate;
        }
    }
    return nullptr;
}

void StockLexicon::KeyMap::reserve(std::size_t keys) {
    keys_.reserve(keys);
    postings_.reserve(keys);
    slots_.assign(tableSize(keys), 0);
}

std::size_t StockLexicon::KeyMap::slotOf(std::u16string_view key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hashOf(key) & mask;
    while (slots_[i] != 0 && !utf16::same(this->key(slots_[i] - 1), key)) {
        i = (i + 1) & mask;
    }
    return i;
}

void StockLexicon::KeyMap::grow() {
    slots_.assign(tableSize(keys_.size() + 1) * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t id = 0; id < keys_.size(); ++id) {
        std::size_t i = hashOf(key(id)) & mask;
        while (slots_[i] != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = id + 1;
    }
}

void StockLexicon::KeyMap::add(std::u16string_view key, std::uint32_t entry) {
    if (slots_.empty() || (keys_.size() + 1) * 2 > slots_.size()) {
        grow();
    }
    const std::size_t slot = slotOf(key);
    if (slots_[slot] == 0) {
        keys_.push_back(
            {static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(key.size())});
        text_.append(key);
        slots_[slot] = static_cast<std::uint32_t>(keys_.size());
    }
    postings_.emplace_back(slots_[slot] - 1, entry);
}

void StockLexicon::KeyMap::finish(const std::vector<StockEntry>& entries) {
    // Counting sort of the postings by key keeps each key's entries in the order added.
    const std::size_t count = keys_.size();
    std::vector<std::uint32_t> starts(count + 1, 0);
    for (const auto& [id, entry] : postings_) {
        ++starts[id + 1];
    }
    for (std::size_t i = 0; i < count; ++i) {
        starts[i + 1] += starts[i];
    }
    std::vector<std::uint32_t> grouped(postings_.size());
    {
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (const auto& [id, entry] : postings_) {
            grouped[next[id]++] = entry;
        }
    }
    postings_ = {};

    // One entry per code and key: the first one added stays. Lists are short, so a look-back
    // is cheaper than a set; only a long list gets one.
    lists_.reserve(grouped.size());
    std::unordered_set<std::string_view> codes;
    for (std::size_t id = 0; id < count; ++id) {
        const auto begin = static_cast<std::uint32_t>(lists_.size());
        const bool longList = starts[id + 1] - starts[id] > 16;
        if (longList) {
            codes.clear();
        }
        for (std::uint32_t i = starts[id]; i < starts[id + 1]; ++i) {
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
        keys_[id].begin = begin;
        keys_[id].count = static_cast<std::uint32_t>(lists_.size()) - begin;
        longestKey_ = std::max<std::size_t>(longestKey_, keys_[id].length);
    }
    lists_.shrink_to_fit();
    text_.shrink_to_fit();
}

StockLexicon::Entries StockLexicon::KeyMap::find(std::u16string_view lowered) const {
    if (keys_.empty()) {
        return {};
    }
    const std::uint32_t slot = slots_[slotOf(lowered)];
    return slot == 0 ? Entries{} : entriesOf(slot - 1);
}

void StockLexicon::KeyTree::build(const KeyMap& names, const KeyMap& nicknames) {
    // Every key once, sorted, with its ids in both maps.
    struct Key {
        std::u16string_view text;
        std::int32_t name = -1;
        std::int32_t nickname = -1;
    };
    std::vector<Key> keys;
    keys.reserve(names.size() + nicknames.size());
    for (std::uint32_t id = 0; id < names.size(); ++id) {
        keys.push_back({names.key(id), static_cast<std::int32_t>(id), -1});
    }
    for (std::uint32_t id = 0; id < nicknames.size(); ++id) {
        keys.push_back({nicknames.key(id), -1, static_cast<std::int32_t>(id)});
    }
    // Sorted by first unit with a counting sort, then each short run of one first unit.
    {
        std::vector<std::uint32_t> starts(0x10001, 0);
        for (const Key& key : keys) {
            ++starts[key.text[0] + 1u];
        }
        for (std::size_t i = 0; i < 0x10000; ++i) {
            starts[i + 1] += starts[i];
        }
        std::vector<Key> byFirst(keys.size());
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (const Key& key : keys) {
            byFirst[next[key.text[0]]++] = key;
        }
        keys = std::move(byFirst);
        for (std::size_t unit = 0; unit < 0x10000; ++unit) {
            if (starts[unit + 1] - starts[unit] > 1) {
                std::sort(keys.begin() + starts[unit], keys.begin() + starts[unit + 1],
                          [](const Key& a, const Key& b) { return a.text < b.text; });
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (kept > 0 && keys[kept - 1].text == keys[i].text) {
            keys[kept - 1].name = std::max(keys[kept - 1].name, keys[i].name);
            keys[kept - 1].nickname = std::max(keys[kept - 1].nickname, keys[i].nickname);
        } else {
            keys[kept++] = keys[i];
        }
    }
    keys.resize(kept);
    // Sized even when empty, so that a test needs no check.
    pairs_.assign((std::size_t{1} << kPairBits) / 64, 0);
    threeUnits_.assign((std::size_t{1} << kThreeBits) / 64, 0);
    const auto set = [](std::vector<std::uint64_t>& bits, std::uint32_t bit) {
        bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    };
    for (const Key& key : keys) {
        if (key.text.size() < 2) {
            continue;
        }
        const std::uint32_t pair = unitsOf(key.text[0], key.text[1]);
        set(pairs_, pairBit(pair));
        if (key.text.size() == 2) {
            set(threeUnits_, threeBit(pair, kNoThird));
        } else {
            set(threeUnits_, threeBit(pair, key.text[2]));
        }
    }

    nodes_.assign(1, Node{});
    nodes_.reserve(keys.size() * 2);
    // Depth first by blocks: the children of each node get consecutive numbers, and a node's
    // own block of children follows the block it stands in as closely as its elder siblings'
    // descendants allow, so that the walk down one key reads memory in order. A pending node
    // stands for the keys [begin, end) that share its first `depth` units. Walks start at the
    // second level, through the pair table, so the tree keeps no first level, and a node of
    // the second level is placed only when it is taken, right before its own children.
    struct Pending {
        std::uint32_t node; // 0: a node of the second level, not placed yet
        std::size_t begin;
        std::size_t end;
        std::size_t depth;
    };
    std::vector<Pending> stack;
    for (std::size_t begin = keys.size(); begin > 0;) {
        const std::size_t end = begin;
        const std::u16string_view pair = keys[--begin].text.substr(0, 2);
        while (begin > 0 && keys[begin - 1].text.substr(0, 2) == pair) {
            --begin;
        }
        if (pair.size() == 2) {
            stack.push_back({0, begin, end, 2});
        }
    }
    std::vector<PairSlot> pairs;
    pairs.reserve(stack.size());
    std::vector<Pending> children;
    while (!stack.empty()) {
        auto [node, begin, end, depth] = stack.back();
        stack.pop_back();
        if (node == 0) {
            node = static_cast<std::uint32_t>(nodes_.size());
            const std::u16string_view text = keys[begin].text;
            nodes_.emplace_back().unit = text[1];
            pairs.push_back({static_cast<std::uint32_t>(text[0]) << 16 | text[1], node});
        }
        // Sorted, a key that ends here comes first.
        if (begin < end && keys[begin].text.size() == depth) {
            nodes_[node].nameKey = keys[begin].name;
            nodes_[node].nicknameKey = keys[begin].nickname;
            ++begin;
        }
        nodes_[node].firstChild = static_cast<std::uint32_t>(nodes_.size());
        children.clear();
        while (begin < end) {
            const char16_t unit = keys[begin].text[depth];
            std::size_t stop = begin + 1;
            while (stop < end && keys[stop].text[depth] == unit) {
                ++stop;
            }
            children.push_back({static_cast<std::uint32_t>(nodes_.size()), begin, stop, depth + 1});
            Node child;
            child.unit = unit;
            nodes_.push_back(child);
            begin = stop;
        }
        nodes_[node].childCount =
            static_cast<std::uint16_t>(nodes_.size() - nodes_[node].firstChild);
        // The first child is taken next.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    nodes_.shrink_to_fit();
    std::size_t size = 16;
    while (size < pairs.size() * 2) {
        size *= 2;
    }
    // Never empty, so that a look-up needs no check.
    pairNodes_.assign(size, PairSlot{});
    for (const PairSlot& pair : pairs) {
        std::size_t at = pairSlot(pair.pair, size);
        while (pairNodes_[at].node != 0) {
            at = (at + 1) & (size - 1);
        }
        pairNodes_[at] = pair;
    }
}

inline std::uint32_t StockLexicon::KeyTree::pairNode(char16_t first, char16_t second) const {
    const std::uint32_t pair = static_cast<std::uint32_t>(first) << 16 | second;
    const std::size_t mask = pairNodes_.size() - 1;
    for (std::size_t at = pairSlot(pair, pairNodes_.size());; at = (at + 1) & mask) {
        const PairSlot& slot = pairNodes_[at];
        if (slot.node == 0 || slot.pair == pair) {
            return slot.node;
        }
    }
}

inline std::uint32_t StockLexicon::KeyTree::child(std::uint32_t node, char16_t unit) const {
    const Node& parent = nodes_[node];
    const Node* first = nodes_.data() + parent.firstChild;
    const Node* last = first + parent.childCount;
    // Past the first units most nodes have one child: a key's own tail.
    if (parent.childCount == 1) {
        return first->unit == unit ? parent.firstChild : 0;
    }
    // Most others have a few: those are read in turn.
    if (parent.childCount <= 8) {
        for (const Node* next = first; next != last; ++next) {
            if (next->unit >= unit) {
                return next->unit == unit ? static_cast<std::uint32_t>(next - nodes_.data()) : 0;
            }
        }
        return 0;
    }
    const Node* found = std::lower_bound(
        first, last, unit, [](const Node& candidate, char16_t u) { return candidate.unit < u; });
    return found == last || found->unit != unit ? 0
                                                : static_cast<std::uint32_t>(found - nodes_.data());
}

#if defined(NEREVO_WIDE_VECTORS)

namespace {

// KeyTree::places' pair filter over 16 places a step, for a text of two units or more: the
// pairs as 32-bit lanes, spread from one load of units, hashed together (units * multiplier >> (32
// - bits)), their filter words gathered, and the places that pass compressed out in ascending
// order. The last step masks off the lanes past the text, so nothing past it is read or written.
// The filter is read as 32-bit words, which on x86 hold the same bits as its 64-bit ones.
NEREVO_WIDE_TARGET std::size_t pairPlacesWide(std::u16string_view text, const std::uint64_t* filter,
                                              std::uint32_t multiplier, unsigned bits,
                                              std::uint32_t* places) {
    const char16_t* const s = text.data();
    const std::size_t pairs = text.size() - 1;
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    alignas(64) static constexpr std::uint16_t kSpread[32] = {
        0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,
        8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16};
    const __m512i spread = _mm512_load_si512(kSpread);
    const __m512i times = _mm512_set1_epi32(static_cast<int>(multiplier));
    const __m512i down = _mm512_set1_epi32(static_cast<int>(32 - bits));
    std::size_t found = 0;
    for (std::size_t q = 0; q < pairs; q += 16) {
        const std::size_t rest = pairs - q;
        const auto lanes = static_cast<__mmask16>(rest >= 16 ? 0xFFFFu : (1u << rest) - 1);
        // The units of these places and the one after the last, spread to one pair a lane.
        const auto read = static_cast<__mmask32>(rest >= 16 ? 0x1FFFFu : (1u << (rest + 1)) - 1);
        const __m512i units =
            _mm512_permutexvar_epi16(spread, _mm512_maskz_loadu_epi16(read, s + q));
        const __m512i bit = _mm512_maskz_srlv_epi32(lanes, _mm512_mullo_epi32(units, times), down);
        const __m512i words = _mm512_mask_i32gather_epi32(
            _mm512_setzero_si512(), lanes, _mm512_maskz_srli_epi32(lanes, bit, 5), filter, 4);
        const __mmask16 pass = _mm512_mask_test_epi32_mask(
            lanes,
            _mm512_maskz_srlv_epi32(lanes, words, _mm512_and_si512(bit, _mm512_set1_epi32(31))),
            _mm512_set1_epi32(1));
        const unsigned count = static_cast<unsigned>(__builtin_popcount(pass));
        const __m512i at = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(q)), lane);
        // A masked store rather than a compressing one, which some CPUs run slowly.
        _mm512_mask_storeu_epi32(places + found, static_cast<__mmask16>((1u << count) - 1),
                                 _mm512_maskz_compress_epi32(pass, at));
        found += count;
    }
    return found;
}

} // namespace

#endif

std::size_t StockLexicon::KeyTree::places(std::u16string_view text, std::uint32_t* places) const {
    const std::uint64_t* pairs = pairs_.data();
    const auto pairFilter = [&] {
        std::size_t passed = 0;
        for (std::size_t q = 0; q + 1 < text.size(); ++q) {
            places[passed] = static_cast<std::uint32_t>(q);
            const std::uint32_t bit = pairBit(pairAt(text, q));
            passed += (pairs[bit >> 6] >> (bit & 63)) & 1;
        }
        return passed;
    };
#if defined(NEREVO_WIDE_VECTORS)
    const std::size_t found = WideVectors::enabled() && text.size() >= 2
                                  ? pairPlacesWide(text, pairs, kPairMultiplier, kPairBits, places)
                                  : pairFilter();
#else
    const std::size_t found = pairFilter();
#endif
    // Most pairs that begin a key begin it only with a few third units, or are a key of their
    // own: the few places left are tested again on the first three units.
    const std::uint64_t* threes = threeUnits_.data();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < found; ++i) {
        const std::uint32_t q = places[i];
        places[kept] = q;
        const std::uint32_t pair = pairAt(text, q);
        const std::uint32_t third = q + 2 < text.size() ? text[q + 2] : kNoThird;
        const std::uint32_t alone = threeBit(pair, kNoThird);
        const std::uint32_t three = threeBit(pair, third);
        kept += ((threes[alone >> 6] >> (alone & 63)) | (threes[three >> 6] >> (three & 63))) & 1;
    }
    // The pair nodes of these places, looked up together here rather than one after the
    // other as each walk begins, so that their misses overlap, and the first children, where
    // each walk steps next; a pair that begins no key drops its place.
    std::size_t paired = 0;
    for (std::size_t i = 0; i < kept; ++i) {
        const std::uint32_t q = places[i];
        places[paired] = q;
        const std::uint32_t node = pairNode(text[q], text[q + 1]);
        // A pair node's children follow it.
        __builtin_prefetch(nodes_.data() + node);
        __builtin_prefetch(nodes_.data() + node + 1);
        paired += node != 0;
    }
    return paired;
}

template <class Found>
void StockLexicon::KeyTree::walk(std::u16string_view text, std::size_t maxLength,
                                 Found found) const {
    // Keys have two units or more, so the first node that can end one is of the second level.
    const std::size_t limit = std::min(maxLength, text.size());
    if (limit < 2) {
        return;
    }
    // One place that reports a key, so that `found` is made part of the walk.
    for (std::uint32_t node = pairNode(text[0], text[1]), i = 2; node != 0;
         node = child(node, text[i++])) {
        if (nodes_[node].nameKey >= 0 || nodes_[node].nicknameKey >= 0) {
            found(i, node);
        }
        if (i == limit) {
            return;
        }
    }
}

} // namespace nerevo
