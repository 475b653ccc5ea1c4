#include "recognition/LexiconCheck.h"

#include "core/Utf8Text.h"
#include "platform/Files.h"
#include "recognition/LexiconDocument.h"
#include "recognition/StockCodeRules.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace nerevo::LexiconCheck {

namespace {

using Json = nlohmann::json;

// Large enough for any lexicon someone would publish; the audit reads nothing bigger.
constexpr std::size_t kReadLimit = 256u * 1024 * 1024;
constexpr std::size_t kSamples = 5;

bool isAbsentOrEmpty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

bool isUpperAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return out;
}

template <class Tally>
std::int64_t repeated(const Tally& tally) {
    return std::count_if(tally.begin(), tally.end(), [](const auto& kv) { return kv.second > 1; });
}

Json failure(const std::filesystem::path& path, std::string problem) {
    return Json{{"path", path.string()}, {"pass", false}, {"problems", Json::array({problem})}};
}

// The signature file's shape; appends its problem, if any.
Json inspectSignature(const std::filesystem::path& sigPath, Json& problems) {
    std::error_code ec;
    Json signature{{"file", std::filesystem::exists(sigPath, ec)}};
    const std::optional<std::string> text = platform::readFileLimited(sigPath, kReadLimit, ec);
    const Json root = text ? Json::parse(*text, nullptr, false) : Json(Json::value_t::discarded);
    if (!root.is_object()) {
        signature["alg"] = "";
        problems.push_back("找不到或读不懂签名文件：" + sigPath.string());
        return signature;
    }
    const auto textOf = [&](const char* key) {
        const auto found = root.find(key);
        return found != root.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string();
    };
    const std::string alg = textOf("alg");
    const bool hasSig = !textOf("sig").empty();
    const bool hasSig2 = !textOf("sig2").empty();
    signature["alg"] = alg;
    signature["hasSig"] = hasSig;
    signature["hasSig2"] = hasSig2;
    if (alg != "ecdsa-p256-sha256" || !hasSig || !hasSig2) {
        problems.push_back("签名文件结构不符合规格（alg / sig / sig2）");
    }
    return signature;
}

} // namespace

const std::map<std::string, std::set<std::string>>& kindMarkets() {
    static const std::map<std::string, std::set<std::string>> table{
        {"a", {"SH", "SZ", "BJ"}}, {"b", {"SH", "SZ"}}, {"fund", {"SH", "SZ"}},
        {"bond", {"SH", "SZ"}},    {"hk", {"HK"}},      {"us", {"US"}},
    };
    return table;
}

Json audit(const std::filesystem::path& lexiconPath) {
    std::error_code ec;
    const std::optional<std::string> bytes = platform::readFileLimited(lexiconPath, kReadLimit, ec);
    if (!bytes) {
        return failure(lexiconPath, "股票词库文件不存在：" + lexiconPath.string());
    }
    LexiconDecodeResult decoded = decodeLexiconDocument(*bytes);
    if (const auto* error = std::get_if<LexiconDecodeError>(&decoded)) {
        return failure(lexiconPath, "股票词库解析失败：" + error->message);
    }
    const LexiconDocument& document = std::get<LexiconDocument>(decoded);

    Json markets = Json::object();
    Json kinds = Json::object();
    Json missing{{"code", 0}, {"name", 0}, {"market", 0}, {"kind", 0}, {"pinyin", 0}};
    std::int64_t aliasTotal = 0;
    std::int64_t emptyAliases = 0;
    std::int64_t pinyinEmpty = 0;
    std::int64_t pinyinInvalid = 0;
    std::int64_t marketMismatch = 0;
    std::int64_t kindMismatch = 0;
    Json marketSamples = Json::array();
    Json kindSamples = Json::array();
    Json unknownKinds = Json::array();
    std::unordered_map<std::string_view, int> codes;
    std::unordered_map<std::string_view, int> names;

    for (const LexiconDocument::Item& item : document.items) {
        const auto countMissing = [&](const char* key, bool empty) {
            if (empty) {
                missing[key] = missing[key].get<std::int64_t>() + 1;
            }
        };
        countMissing("code", item.code.empty());
        countMissing("name", item.name.empty());
        countMissing("market", item.market.empty());
        countMissing("kind", isAbsentOrEmpty(item.kind));
        countMissing("pinyin", isAbsentOrEmpty(item.pinyin));
        if (isAbsentOrEmpty(item.pinyin)) {
            ++pinyinEmpty;
        } else if (!isUpperAscii(*item.pinyin)) {
            ++pinyinInvalid;
        }

        markets[item.market] = markets.value(item.market, 0) + 1;
        ++codes[item.code];
        ++names[item.name];
        if (item.aliases) {
            aliasTotal += static_cast<std::int64_t>(item.aliases->size());
            emptyAliases +=
                std::count_if(item.aliases->begin(), item.aliases->end(),
                              [](const std::string& alias) { return Utf8Text::isBlank(alias); });
        }

        if (const auto market = StockCodeRules::market(std::string_view(item.code))) {
            const std::string classified = upperAscii(toRaw(*market));
            if (classified != item.market) {
                ++marketMismatch;
                if (marketSamples.size() < kSamples) {
                    marketSamples.push_back(
                        {{"code", item.code}, {"market", item.market}, {"classified", classified}});
                }
            }
        }

        if (!isAbsentOrEmpty(item.kind)) {
            const std::string& kind = *item.kind;
            kinds[kind] = kinds.value(kind, 0) + 1;
            const auto allowed = kindMarkets().find(kind);
            if (allowed == kindMarkets().end()) {
                if (unknownKinds.size() < kSamples) {
                    unknownKinds.push_back({{"code", item.code}, {"kind", kind}});
                }
            } else if (!allowed->second.contains(item.market)) {
                ++kindMismatch;
                if (kindSamples.size() < kSamples) {
                    kindSamples.push_back(
                        {{"code", item.code}, {"market", item.market}, {"kind", kind}});
                }
            }
        }
    }

    std::unordered_set<std::string_view> itemCodes;
    for (const auto& [code, count] : codes) {
        itemCodes.insert(code);
    }
    std::map<std::string_view, int> aliasTally;
    Json badRows = Json::array();
    const std::size_t rows = document.nicknames ? document.nicknames->size() : 0;
    if (document.nicknames) {
        for (const LexiconDocument::Nickname& row : *document.nicknames) {
            ++aliasTally[row.alias];
            if ((Utf8Text::isBlank(row.alias) || !itemCodes.contains(row.code)) &&
                badRows.size() < kSamples) {
                badRows.push_back({{"alias", row.alias}, {"code", row.code}});
            }
        }
    }
    Json duplicateAliases = Json::array();
    for (const auto& [alias, count] : aliasTally) { // std::map: ascending
        if (count > 1) {
            duplicateAliases.push_back(alias);
        }
    }

    Json problems = Json::array();
    std::filesystem::path sigPath = lexiconPath;
    sigPath += ".sig";
    Json signature = inspectSignature(sigPath, problems);

    const auto itemCount = static_cast<std::int64_t>(document.items.size());
    const std::int64_t duplicateCodes = repeated(codes);
    if (document.count != itemCount) {
        problems.push_back("count=" + std::to_string(document.count) + " 与实际条目数 " +
                           std::to_string(itemCount) + " 不一致");
    }
    const auto emptyCodes = missing["code"].get<std::int64_t>();
    const auto emptyNames = missing["name"].get<std::int64_t>();
    if (emptyCodes > 0 || emptyNames > 0) {
        problems.push_back("存在空 code / name：" + std::to_string(emptyCodes) + " / " +
                           std::to_string(emptyNames));
    }
    if (duplicateCodes > 0) {
        problems.push_back("存在重复代码 " + std::to_string(duplicateCodes) + " 个");
    }
    if (marketMismatch > 0) {
        problems.push_back("代码形态与 market 不一致 " + std::to_string(marketMismatch) + " 条");
    }
    if (kindMismatch > 0 || !unknownKinds.empty()) {
        problems.push_back("kind 与 market 不自洽或取值未知");
    }
    if (!badRows.empty()) {
        problems.push_back("口语简称指向的代码不存在或别名为空");
    }

    return Json{
        {"path", lexiconPath.string()},
        {"pass", problems.empty()},
        {"version", document.version},
        {"countField", document.count},
        {"itemCount", itemCount},
        {"markets", markets},
        {"kinds", kinds},
        {"missing", missing},
        {"aliasTotal", aliasTotal},
        {"emptyAliases", emptyAliases},
        {"duplicateCodes", duplicateCodes},
        {"duplicateNames", repeated(names)},
        {"marketMismatch", marketMismatch},
        {"marketMismatchSamples", marketSamples},
        {"kindMismatch", kindMismatch},
        {"kindMismatchSamples", kindSamples},
        {"unknownKinds", unknownKinds},
        {"pinyinEmpty", pinyinEmpty},
        {"pinyinInvalid", pinyinInvalid},
        {"nicknames",
         {{"rows", rows}, {"duplicateAliases", duplicateAliases}, {"badRows", badRows}}},
        {"signature", signature},
        {"problems", problems},
    };
}

} // namespace nerevo::LexiconCheck
