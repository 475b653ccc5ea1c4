#pragma once

// The stock lexicon in memory: the lexicon document turned into entries and into the lookup
// tables that recognition reads, by code, by name or alias, by nickname and by pinyin initials.
// A lexicon is complete when it is built and never changes afterwards, so any thread may read
// it; share it as std::shared_ptr<const StockLexicon>.
//
// Text keys are trimmed of spaces and tabs, lower-cased (full Unicode case mapping), at least
// two UTF-16 units long and never a stop word. A key's list holds at most one entry per code, in
// the order the entries were added (document order). Lookups lower-case their probe once and
// read one hash map.
//
// Layout: entries live in one vector; each key map holds, per key, a range into one shared list
// of entry pointers, so building costs a few large allocations instead of one per key.

#include "recognition/LexiconDocument.h"
#include "recognition/StockModel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace nerevo {

// Why a lexicon was not built.
struct LexiconError {
    enum class Kind { missing, countMismatch };

    Kind kind = Kind::countMismatch;
    std::string path;          // missing
    std::int64_t declared = 0; // countMismatch
    std::int64_t actual = 0;   // countMismatch

    static LexiconError missing(std::string path);
    static LexiconError countMismatch(std::int64_t declared, std::int64_t actual);

    // "找不到股票词库文件：…" or "股票词库 count=3 与实际条目数 2 不一致".
    std::string description() const;

    bool operator==(const LexiconError&) const = default;
};

class StockLexicon;
using StockLexiconResult = std::variant<std::shared_ptr<const StockLexicon>, LexiconError>;

class StockLexicon {
public:
    // The entries found under one key, in the order they were added.
    using Entries = std::span<const StockEntry* const>;

    struct BuildOptions {
        bool indexPinyin = true;
        // Kinds whose entries can be found; empty means every kind.
        std::vector<SecurityKind> enabledKinds;
        bool indexNicknames = true;
    };

    // Builds from a decoded document. Fails only when the declared count differs from the
    // number of items; items without a code, a name or a readable market are skipped.
    static StockLexiconResult build(LexiconDocument document, const BuildOptions& options);
    static StockLexiconResult build(LexiconDocument document);

    // The underlying constructor: entries in order, the declared nicknames as (alias, code)
    // pairs and the aliases of the strong ones.
    StockLexicon(std::vector<StockEntry> entries, std::string version,
                 std::vector<SecurityKind> enabledKinds,
                 std::vector<std::pair<std::string, std::string>> nicknames,
                 const std::vector<std::string>& strongNicknames, bool indexPinyin = true,
                 bool indexNicknames = true);

    StockLexicon(const StockLexicon&) = delete;
    StockLexicon& operator=(const StockLexicon&) = delete;

    // No entries, version "empty"; created once.
    static const std::shared_ptr<const StockLexicon>& empty();

    const std::string& version() const { return version_; }

    // Entries of enabled kinds under their code exactly as stored; a later entry with the same
    // code replaces an earlier one. None when absent.
    const StockEntry* entry(std::string_view code) const;
    // The same over every kind.
    const StockEntry* entryOfAnyKind(std::string_view code) const;

    // Entries of enabled kinds under a name or accepted alias.
    Entries entries(std::u16string_view name) const;
    // Name keys over every kind; alias keys only of entries whose full name is indexed and of
    // US entries.
    Entries allEntries(std::u16string_view name) const;
    // Entries of enabled kinds under a nickname that points to their code.
    Entries nicknameEntries(std::u16string_view text) const;
    // Entries of enabled kinds other than US under their pinyin initials.
    Entries pinyinEntries(std::u16string_view text) const;

    // The lengths h, shortest first and none above maxLength, for which the first h units of
    // the text are a key of the name map or of the nickname map: where the name pass finds
    // entries, found in one walk instead of one look-up per length. The text must be
    // lower-cased unit by unit (utf16::toLowerByUnits), so that its prefixes are lower-cased.
    void nameKeyLengths(std::u16string_view lowered, std::size_t maxLength,
                        std::vector<std::size_t>& lengths) const;

    // Whether the nickname's list holds an entry with the code of one of the given entries.
    bool nicknameMatches(std::u16string_view text, Entries entries) const;
    // Whether the text is a strong nickname and nicknameMatches holds.
    bool isStrongNickname(std::u16string_view text, Entries entries) const;

    // Codes of enabled kinds; the pinyin pass runs only when this is above 0.
    std::size_t enabledEntryCount() const { return byCode_.size(); }
    // Codes over every kind: the lexicon's size; 0 is an empty lexicon.
    std::size_t totalEntryCount() const { return allByCode_.size(); }
    std::size_t nicknameKeyCount() const { return byNickname_.size(); }

    // Longest key of the name, all-kinds name and nickname maps, in UTF-16 units (0 when
    // empty): they bound the window of the name pass.
    std::size_t maxNameLength() const { return byName_.longestKey(); }
    std::size_t allMaxNameLength() const { return allByName_.longestKey(); }
    std::size_t maxNicknameLength() const { return byNickname_.longestKey(); }

    // Entries per kind (every entry with a code, repeated codes counted again).
    const std::map<SecurityKind, int>& kindCounts() const { return kindCounts_; }
    // The kinds enabled for this build, without repetitions; empty means all.
    const std::vector<SecurityKind>& enabledKinds() const { return enabledKinds_; }
    // Nickname rows with a non-blank alias and a code, in document order, texts as written.
    const std::vector<std::pair<std::string, std::string>>& declaredNicknames() const {
        return declaredNicknames_;
    }
    // Lower-cased aliases of the strong nickname rows (not trimmed).
    const std::unordered_set<std::u16string>& strongNicknames() const { return strongNicknames_; }

private:
    // One text-keyed map of entry lists.
    class KeyMap {
    public:
        // Building: room for about this many keys.
        void reserve(std::size_t keys) {
            ranges_.reserve(keys);
            postings_.reserve(keys);
        }
        // Building: adds the entry (an index into the lexicon's entries) under the key, which
        // must already be a valid, lower-cased key.
        void add(std::u16string key, std::uint32_t entry);
        // Groups the added pairs by key, keeps the first entry of each code per key, and
        // computes the longest key. No add() afterwards.
        void finish(const std::vector<StockEntry>& entries);

        Entries find(const std::u16string& lowered) const;
        std::size_t size() const { return ranges_.size(); }
        void appendKeys(std::vector<std::u16string_view>& keys) const;
        std::size_t longestKey() const { return longestKey_; }

    private:
        struct Range {
            std::uint32_t begin = 0;
            std::uint32_t count = 0;
        };
        // While building, `begin` holds the key's slot number.
        std::unordered_map<std::u16string, Range> ranges_;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> postings_; // slot, entry
        std::vector<const StockEntry*> lists_;
        std::size_t longestKey_ = 0;
    };

    // The keys of some maps as a tree of UTF-16 units. Children of a node are consecutive
    // nodes sorted by unit, so a node is three small numbers and a child is a binary search.
    class KeyTree {
    public:
        void build(std::vector<std::u16string_view> keys);
        // Calls found(h) for each key that is the first h units of the text, shortest first.
        template <class Found>
        void walk(std::u16string_view text, std::size_t maxLength, Found found) const;

    private:
        // The node reached from the node by the unit; 0 (the root) for none.
        std::uint32_t child(std::uint32_t node, char16_t unit) const;

        // A large lexicon's root has thousands of children: those are looked up by unit.
        static constexpr std::uint32_t kRootSearchLimit = 256;
        std::vector<std::uint32_t> rootChildren_; // 0: none
        std::vector<char16_t> units_;             // the unit leading to each node
        std::vector<std::uint32_t> children_;     // first child of each node, plus one sentinel
        std::vector<bool> isKey_;
    };

    void addKey(KeyMap& map, std::u16string_view text, std::uint32_t entry);
    void addName(KeyMap& map, std::u16string_view name, std::uint32_t entry);

    std::string version_;
    std::vector<StockEntry> entries_;
    std::unordered_map<std::string_view, const StockEntry*> byCode_;
    std::unordered_map<std::string_view, const StockEntry*> allByCode_;
    KeyMap byName_;
    KeyMap byPinyin_;
    KeyMap byNickname_;
    KeyMap allByName_;
    KeyTree nameTree_; // byName_ and byNickname_
    std::map<SecurityKind, int> kindCounts_;
    std::vector<SecurityKind> enabledKinds_;
    std::vector<std::pair<std::string, std::string>> declaredNicknames_;
    std::unordered_set<std::u16string> strongNicknames_;
};

} // namespace nerevo
