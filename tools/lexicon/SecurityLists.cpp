#include "lexicon/SecurityLists.h"

#include "core/Utf8Text.h"
#include "lexicon/PinyinInitials.h"
#include "platform/Files.h"
#include "recognition/LexiconCheck.h"
#include "recognition/LexiconSanitizer.h"
#include "recognition/StockCodeRules.h"
#include "recognition/Utf16.h"

#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>

#include <sys/stat.h>

namespace nerevo::lexicontool {

namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr std::size_t kListLimit = 64u * 1024 * 1024;
constexpr std::string_view kMarkets[] = {"SH", "SZ", "BJ", "HK", "US"};
constexpr std::string_view kKinds[] = {"a", "b", "fund", "bond", "hk", "us"};

// One TSV file: its header and rows, each row's fields by column.
struct Table {
    std::vector<std::string> header;
    std::vector<std::pair<std::size_t, std::vector<std::string>>> rows; // line number, fields
};

std::vector<std::string> splitTabs(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

std::optional<Table> readTable(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    const std::optional<std::string> bytes = platform::readFileLimited(path, kListLimit, ec);
    if (!bytes) {
        error = path.string() + ": " + ec.message();
        return std::nullopt;
    }
    std::string_view text(*bytes);
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    Table table;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        if (!Utf8Text::isValid(line)) {
            error = path.string() + ":" + std::to_string(lineNumber) + ": not UTF-8";
            return std::nullopt;
        }
        std::vector<std::string> fields = splitTabs(line);
        if (table.header.empty()) {
            table.header = std::move(fields);
            continue;
        }
        if (fields.size() != table.header.size()) {
            error = path.string() + ":" + std::to_string(lineNumber) + ": " +
                    std::to_string(fields.size()) + " fields, the header has " +
                    std::to_string(table.header.size());
            return std::nullopt;
        }
        table.rows.emplace_back(lineNumber, std::move(fields));
    }
    if (table.header.empty()) {
        error = path.string() + ": no header row";
        return std::nullopt;
    }
    return table;
}

// The position of each named column; none when a required one is missing.
std::optional<std::map<std::string, std::size_t>>
columns(const Table& table, std::initializer_list<std::string_view> required,
        std::initializer_list<std::string_view> optional, const std::filesystem::path& path,
        std::string& error) {
    std::map<std::string, std::size_t> found;
    for (std::size_t i = 0; i < table.header.size(); ++i) {
        found.emplace(table.header[i], i);
    }
    std::map<std::string, std::size_t> out;
    for (std::string_view name : required) {
        const auto where = found.find(std::string(name));
        if (where == found.end()) {
            error = path.string() + ": no column \"" + std::string(name) + "\"";
            return std::nullopt;
        }
        out.insert(*where);
    }
    for (std::string_view name : optional) {
        if (const auto where = found.find(std::string(name)); where != found.end()) {
            out.insert(*where);
        }
    }
    return out;
}

std::string field(const std::vector<std::string>& row, const std::map<std::string, std::size_t>& at,
                  const char* name) {
    const auto where = at.find(name);
    return where == at.end() ? std::string() : row[where->second];
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    return out;
}

template <std::size_t N>
bool isOneOf(std::string_view text, const std::string_view (&values)[N]) {
    return std::find(std::begin(values), std::end(values), text) != std::end(values);
}

std::string where(const std::filesystem::path& path, std::size_t line) {
    return path.filename().string() + ":" + std::to_string(line) + ": ";
}

} // namespace

ListsOutcome readSecurityLists(const std::filesystem::path& folder, const std::string& version) {
    ListsOutcome outcome;
    if (!Utf8Text::isValid(version)) {
        outcome.error = "the version is not UTF-8";
        return outcome;
    }
    const std::filesystem::path securitiesPath = folder / "securities.tsv";
    const std::optional<Table> securities = readTable(securitiesPath, outcome.error);
    if (!securities) {
        return outcome;
    }
    const auto at = columns(*securities, {"code", "name", "market"}, {"kind", "pinyin"},
                            securitiesPath, outcome.error);
    if (!at) {
        return outcome;
    }

    LexiconDocument document;
    document.version = version;
    std::unordered_set<std::string> codes;
    std::map<std::string, int> rewrittenKinds;
    for (const auto& [line, row] : securities->rows) {
        LexiconDocument::Item item;
        item.code = field(row, *at, "code");
        item.name = field(row, *at, "name");
        item.market = field(row, *at, "market");
        const std::string kind = field(row, *at, "kind");
        const std::string pinyin = field(row, *at, "pinyin");
        const std::string place = where(securitiesPath, line);
        if (Utf8Text::isBlank(item.code) || Utf8Text::isBlank(item.name)) {
            outcome.warnings.push_back(place + "no code or no name; left out");
            continue;
        }
        if (!isOneOf(item.market, kMarkets)) {
            outcome.warnings.push_back(place + "market \"" + item.market +
                                       "\" is none of SH SZ BJ HK US; left out");
            continue;
        }
        if (!kind.empty() && !isOneOf(kind, kKinds)) {
            outcome.warnings.push_back(place + "kind \"" + kind +
                                       "\" is none of a b fund bond hk us; left out");
            continue;
        }
        if (!codes.insert(item.code).second) {
            outcome.warnings.push_back(place + "code " + item.code + " listed again; left out");
            continue;
        }
        if (const auto market = StockCodeRules::market(std::string_view(item.code));
            market && upperAscii(toRaw(*market)) != item.market) {
            outcome.warnings.push_back(place + "code " + item.code +
                                       " looks like a listing of another market than " +
                                       item.market);
        }
        if (!kind.empty()) {
            // A kind that the market does not list (fund on HK) becomes the market's own kind,
            // or is left for the index to derive from the code.
            const std::set<std::string>& allowed = LexiconCheck::kindMarkets().at(kind);
            if (allowed.contains(item.market)) {
                item.kind = kind;
            } else {
                if (item.market == "HK" || item.market == "US") {
                    item.kind = item.market == "HK" ? "hk" : "us";
                }
                ++rewrittenKinds[kind + " on " + item.market];
            }
        }
        if (!pinyin.empty()) {
            item.pinyin = pinyin;
        } else if (item.market != "US" &&
                   LexiconSanitizer::containsCJK(utf16::fromUtf8(item.name))) {
            // A name in Latin letters (HSBC HOLDINGS) has no pinyin to take initials from.
            item.pinyin = pinyinInitials(item.name);
        }
        document.items.push_back(std::move(item));
    }
    document.count = static_cast<std::int64_t>(document.items.size());
    for (const auto& [what, rows] : rewrittenKinds) {
        outcome.warnings.push_back(securitiesPath.filename().string() + ": " +
                                   std::to_string(rows) + " rows: kind " + what +
                                   ", which that market does not list;"
                                   " written as the market's own kind (hk, us) or without one");
    }

    const std::filesystem::path nicknamesPath = folder / "nicknames.tsv";
    std::error_code ec;
    if (std::filesystem::exists(nicknamesPath, ec)) {
        const std::optional<Table> nicknames = readTable(nicknamesPath, outcome.error);
        if (!nicknames) {
            return outcome;
        }
        const auto nat =
            columns(*nicknames, {"alias", "code"}, {"strength"}, nicknamesPath, outcome.error);
        if (!nat) {
            return outcome;
        }
        document.nicknames.emplace();
        std::set<std::pair<std::string, std::string>> seen;
        for (const auto& [line, row] : nicknames->rows) {
            LexiconDocument::Nickname nickname;
            nickname.alias = field(row, *nat, "alias");
            nickname.code = field(row, *nat, "code");
            const std::string strength = field(row, *nat, "strength");
            const std::string place = where(nicknamesPath, line);
            if (Utf8Text::isBlank(nickname.alias)) {
                outcome.warnings.push_back(place + "empty alias; left out");
                continue;
            }
            if (!codes.contains(nickname.code)) {
                outcome.warnings.push_back(place + "alias " + nickname.alias + " points to " +
                                           nickname.code + ", which no security has; left out");
                continue;
            }
            if (!seen.emplace(nickname.alias, nickname.code).second) {
                outcome.warnings.push_back(place + "alias " + nickname.alias + " for " +
                                           nickname.code + " listed again; left out");
                continue;
            }
            if (!strength.empty()) {
                nickname.strength = strength;
            }
            document.nicknames->push_back(std::move(nickname));
        }
    }
    outcome.document = std::move(document);
    return outcome;
}

std::optional<std::string> listsVersion(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat((folder / "securities.tsv").c_str(), &info) != 0) {
        return std::nullopt;
    }
    std::tm date{};
    if (!::gmtime_r(&info.st_mtime, &date)) {
        return std::nullopt;
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y.%m.%d", &date);
    return std::string(text);
}

std::string encodeDocument(const LexiconDocument& document) {
    std::string out = "{\"version\":" + OrderedJson(document.version).dump() +
                      ",\"count\":" + std::to_string(document.count) + ",\"items\":[";
    for (std::size_t i = 0; i < document.items.size(); ++i) {
        const LexiconDocument::Item& item = document.items[i];
        OrderedJson row{{"code", item.code}, {"name", item.name}, {"market", item.market}};
        if (item.kind) {
            row["kind"] = *item.kind;
        }
        if (item.pinyin) {
            row["pinyin"] = *item.pinyin;
        }
        if (item.aliases) {
            row["aliases"] = *item.aliases;
        }
        if (item.etfType) {
            row["etf_type"] = *item.etfType;
        }
        if (item.prelisting) {
            row["prelisting"] = *item.prelisting;
        }
        if (item.applyCode) {
            row["apply_code"] = *item.applyCode;
        }
        if (item.listingDate) {
            row["listing_date"] = *item.listingDate;
        }
        if (item.connect) {
            row["connect"] = *item.connect;
        }
        out += i == 0 ? "\n" : ",\n";
        out += row.dump();
    }
    out += "\n]";
    if (document.nicknames) {
        out += ",\"nicknames\":[";
        for (std::size_t i = 0; i < document.nicknames->size(); ++i) {
            const LexiconDocument::Nickname& nickname = (*document.nicknames)[i];
            OrderedJson row{{"alias", nickname.alias}, {"code", nickname.code}};
            if (nickname.strength) {
                row["strength"] = *nickname.strength;
            }
            out += i == 0 ? "\n" : ",\n";
            out += row.dump();
        }
        out += "\n]";
    }
    out += "}\n";
    return out;
}

} // namespace nerevo::lexicontool
