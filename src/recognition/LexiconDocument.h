#pragma once

// The stock lexicon file as it is stored: UTF-8 JSON with a version, a declared count, the
// securities and their colloquial nicknames. Decoding is strict about structure and types (a
// missing required key or a value of another JSON type rejects the whole document, a null
// optional value counts as absent, unknown keys are ignored) and changes no text: trimming,
// case and validity are the index's business (StockLexicon.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nerevo {

struct LexiconDocument {
    // One security, keys as in the file ("etf_type", "apply_code", "listing_date").
    struct Item {
        std::string code;
        std::string name;
        // "SH", "SZ", "BJ", "HK" or "US" in a well-formed file; any text decodes.
        std::string market;
        std::optional<std::string> kind;
        std::optional<std::string> pinyin;
        std::optional<std::vector<std::string>> aliases;
        std::optional<std::string> etfType;
        std::optional<bool> prelisting;
        std::optional<std::string> applyCode;
        std::optional<std::string> listingDate;
        std::optional<std::vector<std::string>> connect;

        bool operator==(const Item&) const = default;
    };

    struct Nickname {
        std::string alias;
        std::string code;
        // "strong" in any letter case makes a strong nickname; anything else a weak one.
        std::optional<std::string> strength;

        bool operator==(const Nickname&) const = default;
    };

    std::string version;
    std::int64_t count = 0;
    std::vector<Item> items;
    // Absent or null in the file: none.
    std::optional<std::vector<Nickname>> nicknames;

    bool operator==(const LexiconDocument&) const = default;
};

// Why a document did not decode: a Chinese sentence naming the place, e.g.
// "「items[3].prelisting」应为布尔值，实际是字符串。".
struct LexiconDecodeError {
    std::string message;

    bool operator==(const LexiconDecodeError&) const = default;
};

using LexiconDecodeResult = std::variant<LexiconDocument, LexiconDecodeError>;

// Decodes the file's bytes: the whole text is checked as JSON first (simdjson, a leading byte
// order mark allowed), so a syntax error anywhere is what a broken file reports, with its line
// and column; then the document is read off the parsed tree, and the first value of the wrong
// type or missing key in reading order is reported. Integers that 64 bits do not hold refuse
// the document. The one decoder of lexicon files: the service, the audit and the tool use it.
// When the caller's buffer holds kLexiconReadAhead readable bytes past the text's end (their
// value does not matter), the parser reads the text in place instead of copying it first.
inline constexpr std::size_t kLexiconReadAhead = 64;
LexiconDecodeResult decodeLexiconDocument(std::string_view json, std::size_t readableAfter = 0);

} // namespace nerevo
