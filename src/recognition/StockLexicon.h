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
// Layout: entries live in one vector; codes and keys are found through open-addressing tables
// of indexes, keys are stored back to back in one text per map, and each key holds a range into
// one shared list of entry pointers, so building costs a few large allocations instead of one or
// more per key. The name and nickname keys also form one tree that the name pass walks.

#include "recognition/LexiconDocument.h"
#include "recognition/StockModel.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
    // Both of one code, which is looked up once when every kind is enabled.
    struct CodeEntries {
        const StockEntry* enabled = nullptr; // entry()
        const StockEntry* anyKind = nullptr; // entryOfAnyKind()
    };
    CodeEntries codeEntries(std::string_view code) const;

    // Entries of enabled kinds under a name or accepted alias.
    Entries entries(std::u16string_view name) const;
    // Name keys over every kind; alias keys only of entries whose full name is indexed and of
    // US entries.
    Entries allEntries(std::u16string_view name) const;
    // Entries of enabled kinds under a nickname that points to their code.
    Entries nicknameEntries(std::u16string_view text) const;
    // Entries of enabled kinds other than US under their pinyin initials.
    Entries pinyinEntries(std::u16string_view text) const;

    // A key of the name map or of the nickname map that begins a text: its length in UTF-16
    // units, what entries() and nicknameEntries() give for it, and whether it is a strong
    // nickname (isStrongNickname holds when its nickname entries match).
    struct NameKey {
        std::size_t length = 0;
        Entries names;
        Entries nicknames;
        bool strong = false;
        // Whether a US entry of `names` has the key, lower-cased, as its full name.
        bool usName = false;
    };
    // The keys that begin the text, shortest first and none longer than maxLength: where the
    // name pass finds entries, found in one walk instead of one look-up per length. The text
    // must be lower-cased unit by unit (utf16::toLowerByUnits), so that its prefixes are.
    void nameKeys(std::u16string_view lowered, std::size_t maxLength,
                  std::vector<NameKey>& keys) const;
    // The places of the lower-cased text where a key of the name or nickname map may begin,
    // ascending, written to `places` (room for one per unit); how many. Every key has two
    // units or more, and most pairs of units begin none, so this spares the walk at most
    // places of a text: the pairs, then the first three units, are tested by filters without
    // a branch per place, and the pairs left are looked up; a place kept may still begin no
    // key.
    std::size_t keyPlaces(std::u16string_view lowered, std::uint32_t* places) const {
        return nameTree_.places(lowered, places);
    }
    // Whether the nickname's list holds an entry with the code of one of the given entries.
    bool nicknameMatches(std::u16string_view text, Entries entries) const;
    // Whether the text is a strong nickname and nicknameMatches holds.
    bool isStrongNickname(std::u16string_view text, Entries entries) const;

    // Codes of enabled kinds; the pinyin pass runs only when this is above 0.
    std::size_t enabledEntryCount() const;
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
    // The aliases of those rows whose code is the given one, in document order.
    std::vector<std::string_view> declaredNicknamesOf(std::string_view code) const;
    // Lower-cased aliases of the strong nickname rows (not trimmed).
    const std::unordered_set<std::u16string>& strongNicknames() const { return strongNicknames_; }

private:
    // Entries by code: open addressing over the entries' indexes. A later entry with a code
    // replaces the earlier one.
    class CodeTable {
    public:
        void reserve(std::size_t codes);
        void assign(const std::vector<StockEntry>& entries, std::uint32_t entry);
        const StockEntry* find(const std::vector<StockEntry>& entries, std::string_view code) const;
        std::size_t size() const { return size_; }

    private:
        std::vector<std::uint32_t> slots_; // entry + 1; 0 is free
        std::size_t size_ = 0;
    };

    // One text-keyed map of entry lists.
    class KeyMap {
    public:
        // Building: room for about this many keys.
        void reserve(std::size_t keys);
        // Building: adds the entry (an index into the lexicon's entries) under the key, which
        // must already be a valid, lower-cased key.
        void add(std::u16string_view key, std::uint32_t entry);
        // Groups the added pairs by key, keeps the first entry of each code per key, and
        // computes the longest key. No add() afterwards.
        void finish(const std::vector<StockEntry>& entries);

        Entries find(std::u16string_view lowered) const;
        std::size_t size() const { return keys_.size(); }
        std::u16string_view key(std::uint32_t id) const {
            return std::u16string_view(text_).substr(keys_[id].offset, keys_[id].length);
        }
        Entries entriesOf(std::uint32_t id) const {
            return Entries(lists_.data() + keys_[id].begin, keys_[id].count);
        }
        std::size_t longestKey() const { return longestKey_; }

    private:
        struct Key {
            std::uint32_t offset = 0; // in text_
            std::uint32_t length = 0;
            std::uint32_t begin = 0; // in lists_
            std::uint32_t count = 0;
        };
        // The slot that holds the key, or the free slot where it belongs.
        std::size_t slotOf(std::u16string_view key) const;
        void grow();

        std::u16string text_;
        std::vector<Key> keys_;
        std::vector<std::uint32_t> slots_; // key id + 1; 0 is free; a power of two long
        std::vector<std::pair<std::uint32_t, std::uint32_t>> postings_; // key id, entry
        std::vector<const StockEntry*> lists_;
        std::size_t longestKey_ = 0;
    };

    // The keys of the name and nickname maps as a tree of UTF-16 units. Children of a node are
    // consecutive nodes sorted by unit, so a node is a few small numbers and a child is a
    // binary search. A node that ends a key knows the key's ids in both maps.
    class KeyTree {
    public:
        void build(const KeyMap& names, const KeyMap& nicknames);
        // Calls found(h, node) for each key that is the first h units of the text, shortest
        // first.
        template <class Found>
        void walk(std::u16string_view text, std::size_t maxLength, Found found) const;
        std::size_t places(std::u16string_view text, std::uint32_t* places) const;
        std::int32_t nameKey(std::uint32_t node) const { return nodes_[node].nameKey; }
        std::int32_t nicknameKey(std::uint32_t node) const { return nodes_[node].nicknameKey; }

    private:
        // What a walk reads of a node, side by side in 16 bytes: a step touches one place in
        // memory.
        struct Node {
            std::uint32_t firstChild = 0;  // children are consecutive nodes, sorted by unit
            std::int32_t nameKey = -1;     // key id in the name map, or -1
            std::int32_t nicknameKey = -1; // key id in the nickname map, or -1
            char16_t unit = 0;             // the unit leading to the node
            // Fewer than 16 bits count: keys are well-formed text, where a low surrogate
            // follows only a high one.
            std::uint16_t childCount = 0;
        };

        // The node reached from the node by the unit; 0 (the root) for none.
        std::uint32_t child(std::uint32_t node, char16_t unit) const;

        // A pair of units side by side, as a little-endian load reads them.
        static std::uint32_t unitsOf(char16_t first, char16_t second) {
            return static_cast<std::uint32_t>(second) << 16 | first;
        }
        // The bit of pairs_ of a pair of first units (unitsOf): a filter of one bit per pair,
        // small enough to stay in the nearest cache and read with one load and no branch,
        // which is what the name pass asks at every place of a text. A set bit may also stand
        // for other pairs.
        static std::uint32_t pairBit(std::uint32_t units) {
            return (units * kPairMultiplier) >> (32 - kPairBits);
        }
        static constexpr std::uint32_t kPairMultiplier = 0x9E3779B1u;
        static constexpr unsigned kPairBits = 17;
        // The two units at q of a text, as unitsOf gives them.
        static std::uint32_t pairAt(std::u16string_view text, std::size_t q) {
            if constexpr (std::endian::native == std::endian::little) {
                std::uint32_t pair = 0;
                std::memcpy(&pair, text.data() + q, sizeof pair); // both units in one load
                return pair;
            } else {
                return unitsOf(text[q], text[q + 1]);
            }
        }
        // The bit of threeUnits_ of a pair (unitsOf) and the unit that follows it in a key, or
        // kNoThird for a key of the two units alone: a filter like pairs_, with a hash of its
        // own so that a pair that passes one is not let through by the other for that reason.
        static std::uint32_t threeBit(std::uint32_t units, std::uint32_t third) {
            const std::uint64_t all = static_cast<std::uint64_t>(third) << 32 | units;
            return static_cast<std::uint32_t>((all * 0x9E3779B97F4A7C15ull) >> (64 - kThreeBits));
        }
        static constexpr std::uint32_t kNoThird = 0x10000; // no unit
        static constexpr unsigned kThreeBits = 17;

        // The node of the first two units of a text, or 0: a walk starts there, since every
        // key has two units or more. Open addressing over the pairs of the tree's second level.
        std::uint32_t pairNode(char16_t first, char16_t second) const;

        struct PairSlot {
            std::uint32_t pair = 0; // first << 16 | second
            std::uint32_t node = 0; // 0: free
        };
        std::vector<PairSlot> pairNodes_; // a power of two long, at most half full
        std::vector<Node> nodes_; // the root, which stands for none, then the second level on
        std::vector<std::uint64_t> pairs_;      // the first two units of each key, by pairBit
        std::vector<std::uint64_t> threeUnits_; // the first three units of each key, by threeBit
    };

    // The key a text gives (trimmed of spaces and tabs, lower-cased) into `key`, a buffer that
    // is reused from text to text; false when the text is too short or a stop word.
    static bool keyOf(std::u16string_view text, std::u16string& key);
    // The keys of a name: itself, and without its leading asterisks when three characters
    // remain.
    static void nameKeysOf(std::u16string_view name, std::vector<std::u16string>& keys);

    std::string version_;
    std::vector<StockEntry> entries_;
    CodeTable byCode_; // empty when every kind is enabled: allByCode_ serves
    CodeTable allByCode_;
    bool allKindsEnabled_ = true;
    KeyMap byName_;
    KeyMap byPinyin_;
    KeyMap byNickname_;
    KeyMap allByName_;
    KeyTree nameTree_;                    // byName_ and byNickname_
    std::vector<bool> strongNicknameKey_; // by key id of byNickname_
    std::vector<bool> usNameKey_;         // by key id of byName_: NameKey::usName
    std::map<SecurityKind, int> kindCounts_;
    std::vector<SecurityKind> enabledKinds_;
    std::vector<std::pair<std::string, std::string>> declaredNicknames_;
    std::vector<std::uint32_t> declaredByCode_; // indexes into declaredNicknames_, by code
    std::unordered_set<std::u16string> strongNicknames_;
};

} // namespace nerevo
