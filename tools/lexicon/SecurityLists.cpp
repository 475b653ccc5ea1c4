#include "lexicon/SecurityLists.h"

#include "core/Utf8Text.h"
#include "lexicon/PinyinInitials.h"
#include "platform/Files.h"
#include "recognition/LexiconCheck.h"
#include "recognition/LexiconSanitizer.h"
#include "recognition/StockCodeRules.h"
#include "recognition/StockRecognizer.h"
#include "recognition/TextNormalizer.h"
#include "recognition/Utf16.h"

#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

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

// Problems of one file.
class Faults {
public:
    Faults(std::vector<ListProblem>& problems, const std::filesystem::path& path)
        : problems_(problems)
        , first_(problems.size())
        , file_(path.filename().string()) {}
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;

    void add(std::size_t line, std::string reason) {
        problems_.push_back({file_, line, std::move(reason)});
    }
    std::size_t count() const { return problems_.size(); }
    // Puts the file's problems in line order: a row that cannot be read is found before the
    // rows are checked.
    void sort() {
        std::stable_sort(
            problems_.begin() + static_cast<std::ptrdiff_t>(first_), problems_.end(),
            [](const ListProblem& a, const ListProblem& b) { return a.line < b.line; });
    }

private:
    std::vector<ListProblem>& problems_;
    std::size_t first_;
    std::string file_;
};

// A row that cannot be read (not UTF-8, a number of fields other than the header's) is a fault
// and left out; none when the file cannot be read or has no header.
std::optional<Table> readTable(const std::filesystem::path& path, Faults& faults) {
    std::error_code ec;
    const std::optional<std::string> bytes = platform::readFileLimited(path, kListLimit, ec);
    if (!bytes) {
        faults.add(0, ec.message());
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
            faults.add(lineNumber, "not UTF-8");
            continue;
        }
        std::vector<std::string> fields = splitTabs(line);
        if (table.header.empty()) {
            table.header = std::move(fields);
            continue;
        }
        if (fields.size() != table.header.size()) {
            faults.add(lineNumber, std::to_string(fields.size()) + " fields, the header has " +
                                       std::to_string(table.header.size()));
            continue;
        }
        table.rows.emplace_back(lineNumber, std::move(fields));
    }
    if (table.header.empty()) {
        faults.add(0, "no header row");
        return std::nullopt;
    }
    return table;
}

// The position of each named column; none when a required one is missing.
std::optional<std::map<std::string, std::size_t>>
columns(const Table& table, std::initializer_list<std::string_view> required,
        std::initializer_list<std::string_view> optional, Faults& faults) {
    std::map<std::string, std::size_t> found;
    for (std::size_t i = 0; i < table.header.size(); ++i) {
        found.emplace(table.header[i], i);
    }
    std::map<std::string, std::size_t> out;
    for (std::string_view name : required) {
        const auto where = found.find(std::string(name));
        if (where == found.end()) {
            faults.add(0, "no column \"" + std::string(name) + "\"");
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

bool isCapitals(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// US tickers that the code rules do not take but the exchanges list: one capital (F), and a
// class letter after a dot (BRK.B). Such a security is found by its names, never by its code.
bool isUsListingTicker(std::string_view code) {
    const std::size_t dot = code.find('.');
    if (dot == std::string_view::npos) {
        return code.size() == 1 && isCapitals(code);
    }
    return dot <= 4 && isCapitals(code.substr(0, dot)) && code.size() == dot + 2 &&
           isCapitals(code.substr(dot + 1));
}

// Why the code is not a plain code of the market, or none when it is.
std::optional<std::string> codeFault(const std::string& code, const std::string& market) {
    if (market == "US" && isUsListingTicker(code)) {
        return std::nullopt;
    }
    const std::optional<QuoteMarket> found = StockCodeRules::market(std::string_view(code));
    if (!found) {
        return "code " + code + " is no " + market + " code";
    }
    if (StockCodeRules::normalize(std::string_view(code)) != code) {
        return "code " + code + " is not written plainly (" +
               StockCodeRules::normalize(std::string_view(code)) + ")";
    }
    if (upperAscii(toRaw(*found)) != market) {
        return "code " + code + " is a code of " + upperAscii(toRaw(*found)) + ", not of " + market;
    }
    return std::nullopt;
}

struct Securities {
    std::vector<LexiconDocument::Item> items;
    std::unordered_map<std::string, std::size_t> lineOfCode;
};

void readSecurities(const Table& table, const std::map<std::string, std::size_t>& at,
                    Faults& faults, Securities& out, std::vector<std::string>& notes) {
    std::map<std::string, int> rewrittenKinds;
    for (const auto& [line, row] : table.rows) {
        LexiconDocument::Item item;
        item.code = field(row, at, "code");
        item.name = field(row, at, "name");
        item.market = field(row, at, "market");
        const std::string kind = field(row, at, "kind");
        const std::string pinyin = field(row, at, "pinyin");
        const std::size_t problemsBefore = faults.count();
        if (Utf8Text::isBlank(item.code)) {
            faults.add(line, "empty code");
        }
        if (Utf8Text::isBlank(item.name)) {
            faults.add(line, "empty name");
        }
        if (!isOneOf(item.market, kMarkets)) {
            faults.add(line, "market \"" + item.market + "\" is none of SH SZ BJ HK US");
        } else if (!Utf8Text::isBlank(item.code)) {
            if (const auto fault = codeFault(item.code, item.market)) {
                faults.add(line, *fault);
            }
        }
        if (!kind.empty() && !isOneOf(kind, kKinds)) {
            faults.add(line, "kind \"" + kind + "\" is none of a b fund bond hk us");
        }
        if (!Utf8Text::isBlank(item.code)) {
            if (const auto [where, added] = out.lineOfCode.emplace(item.code, line); !added) {
                faults.add(line, "code " + item.code + " listed again (line " +
                                     std::to_string(where->second) + ")");
            }
        }
        if (!pinyin.empty()) {
            if (!isCapitals(pinyin)) {
                faults.add(line, "pinyin \"" + pinyin + "\" is not capitals A to Z");
            } else if (const auto mismatch = initialsMismatch(item.name, pinyin)) {
                faults.add(line,
                           "pinyin " + pinyin + " is not that of " + item.name + ": " + *mismatch);
            }
        }
        if (faults.count() != problemsBefore) {
            continue;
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
        out.items.push_back(std::move(item));
    }
    for (const auto& [what, rows] : rewrittenKinds) {
        notes.push_back("kind " + what + ", which that market does not list, in " +
                        std::to_string(rows) +
                        " rows: written as the market's own kind (hk, us) or without one");
    }
}

std::vector<LexiconDocument::Nickname> readNicknames(const Table& table,
                                                     const std::map<std::string, std::size_t>& at,
                                                     const Securities& securities, Faults& faults) {
    std::vector<LexiconDocument::Nickname> nicknames;
    std::map<std::pair<std::string, std::string>, std::size_t> seen;
    // Strength belongs to the alias, not to one of its codes: the lexicon makes an alias strong
    // for all of them.
    struct Row {
        std::size_t line;
        std::string code;
        bool strong;
    };
    std::map<std::string, std::vector<Row>> rowsOfAlias;
    for (const auto& [line, row] : table.rows) {
        LexiconDocument::Nickname nickname;
        nickname.alias = field(row, at, "alias");
        nickname.code = field(row, at, "code");
        const std::string strength = field(row, at, "strength");
        const std::size_t problemsBefore = faults.count();
        if (Utf8Text::isBlank(nickname.alias)) {
            faults.add(line, "empty alias");
        }
        // Recognition reads every text in its normal form (simplified characters, ASCII forms,
        // single spaces, none between two Chinese characters); an alias in another form is
        // never found.
        if (const std::string normal = utf16::toUtf8(StockRecognizer::compactCJKSpaces(
                TextNormalizer::normalize(utf16::fromUtf8(nickname.alias))));
            !Utf8Text::isBlank(nickname.alias) && normal != nickname.alias) {
            faults.add(line, "alias " + nickname.alias +
                                 " is never found as written: texts are read as " + normal);
        }
        if (!securities.lineOfCode.contains(nickname.code)) {
            faults.add(line, "alias " + nickname.alias + " points to " + nickname.code +
                                 ", which no security has");
        }
        if (!strength.empty() && strength != "strong" && strength != "weak") {
            faults.add(line, "strength \"" + strength + "\" is neither strong nor weak");
        }
        if (const auto [where, added] =
                seen.emplace(std::pair(nickname.alias, nickname.code), line);
            !added) {
            faults.add(line, "alias " + nickname.alias + " for " + nickname.code +
                                 " listed again (line " + std::to_string(where->second) + ")");
        }
        if (faults.count() != problemsBefore) {
            continue;
        }
        rowsOfAlias[nickname.alias].push_back({line, nickname.code, strength == "strong"});
        if (!strength.empty()) {
            nickname.strength = strength;
        }
        nicknames.push_back(std::move(nickname));
    }
    for (const auto& [alias, rows] : rowsOfAlias) {
        for (const Row& row : rows) {
            const auto other = std::find_if(rows.begin(), rows.end(),
                                            [&](const Row& o) { return o.code != row.code; });
            if (row.strong && other != rows.end()) {
                faults.add(row.line, "alias " + alias + " is strong but points to " + other->code +
                                         " as well (line " + std::to_string(other->line) +
                                         "): an alias of several codes is weak");
            }
        }
    }
    return nicknames;
}

} // namespace

std::string ListProblem::text() const {
    if (file.empty()) {
        return reason;
    }
    return file + ":" + (line == 0 ? "" : std::to_string(line) + ":") + " " + reason;
}

ListsOutcome readSecurityLists(const std::filesystem::path& folder, const std::string& version) {
    ListsOutcome outcome;
    if (!Utf8Text::isValid(version)) {
        outcome.problems.push_back({"", 0, "the version is not UTF-8"});
        return outcome;
    }
    const std::filesystem::path securitiesPath = folder / "securities.tsv";
    Faults securityFaults(outcome.problems, securitiesPath);
    const std::optional<Table> securityTable = readTable(securitiesPath, securityFaults);
    const auto at = securityTable ? columns(*securityTable, {"code", "name", "market"},
                                            {"kind", "pinyin"}, securityFaults)
                                  : std::nullopt;
    if (!at) {
        return outcome;
    }
    Securities securities;
    readSecurities(*securityTable, *at, securityFaults, securities, outcome.notes);
    securityFaults.sort();

    LexiconDocument document;
    document.version = version;
    const std::filesystem::path nicknamesPath = folder / "nicknames.tsv";
    std::error_code ec;
    if (std::filesystem::exists(nicknamesPath, ec)) {
        Faults nicknameFaults(outcome.problems, nicknamesPath);
        const std::optional<Table> nicknameTable = readTable(nicknamesPath, nicknameFaults);
        const auto nat =
            nicknameTable ? columns(*nicknameTable, {"alias", "code"}, {"strength"}, nicknameFaults)
                          : std::nullopt;
        if (nat) {
            document.nicknames = readNicknames(*nicknameTable, *nat, securities, nicknameFaults);
        }
        nicknameFaults.sort();
    }
    if (!outcome.problems.empty()) {
        return outcome;
    }
    document.items = std::move(securities.items);
    document.count = static_cast<std::int64_t>(document.items.size());
    outcome.document = std::move(document);
    return outcome;
}

std::optional<std::string> listsVersion(const std::filesystem::path& folder) {
    std::error_code ec;
    if (const std::optional<std::string> file =
            platform::readFileLimited(folder / "version", 4096, ec)) {
        std::string_view text(*file);
        text = text.substr(0, text.find('\n'));
        const std::string version = Utf8Text::trimWhiteSpace(text);
        if (!version.empty()) {
            return version;
        }
    }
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
