/*
 * Runs recognition against a small fixed lexicon and reports how many expectations held and which
 * failed. The cases are data: a table gives input text, an exact hit count and optional checks per
 * hit, and a second table pairs codes with markets. run() builds the lexicon, feeds the first
 * table through a recogniser, puts the second to the code rules, then calls the code scanner
 * directly. A mismatch becomes a failure text and does not stop the cases after it.
 */
#include "recognition/RecognitionSelfTest.h"

#include "recognition/CodeScan.h"
#include "recognition/StockCodeRules.h"
#include "recognition/StockRecognizer.h"
#include "recognition/TextNormalizer.h"

#include <functional>
#include <optional>

namespace nerevo::RecognitionSelfTest {

namespace {

// What the hit at one place must be; unset fields are not checked.
struct Expected {
    std::optional<std::string> code;
    std::optional<std::string> name;
    std::optional<QuoteMarket> market;
    std::optional<MatchKind> kind;
};

using MakeRecognizer = std::function<StockRecognizer(const std::shared_ptr<const StockLexicon>&)>;

struct RecognitionCase {
    // `places` may be shorter than `count` but not longer, since matches() uses its indexes on the
    // hits once the counts agree.
    RecognitionCase(std::string label, std::string input, std::size_t count,
                    std::vector<Expected> places = {}, MakeRecognizer make = {},
                    bool labelOnly = false, int runs = 1)
        : label(std::move(label))
        , input(std::move(input))
        , count(count)
        , places(std::move(places))
        , make(std::move(make))
        , labelOnly(labelOnly)
        , runs(runs) {}

    std::string label;
    std::string input;
    std::size_t count;
    std::vector<Expected> places;
    // The recogniser to use; the shared default one when empty.
    MakeRecognizer make;
    // The failure text is the label alone.
    bool labelOnly;
    // Recognitions made with the same recogniser object, all of which must match. It must be at
    // least 1: with 0 nothing would run and the case would count as passed.
    int runs;
};

// The braces fill Expected by position. `code` and `name` have the same type, so swapping them
// there would still compile and check the wrong field.
Expected withCode(std::string value, std::optional<MatchKind> kind = std::nullopt) {
    return {std::move(value), std::nullopt, std::nullopt, kind};
}

Expected onMarket(std::string value, QuoteMarket market) {
    return {std::move(value), std::nullopt, market, std::nullopt};
}

Expected withName(std::string value) {
    return {std::nullopt, std::move(value), std::nullopt, std::nullopt};
}

// Puts six copies of a nine-character sentence, 54 characters without a stock name, before the
// ending, so that a short name stands in long text.
std::string longText(std::string_view ending) {
    std::string text;
    for (int i = 0; i < 6; ++i) {
        text += "今天市场表现平稳。";
    }
    text += ending;
    return text;
}

// Starts from the default options, so a case differs from the standard recogniser just in what
// `change` sets.
StockRecognizer withOptions(const std::shared_ptr<const StockLexicon>& lexicon,
                            const std::function<void(RecognizerOptions&)>& change) {
    RecognizerOptions options = RecognizerOptions::defaultOptions();
    change(options);
    return StockRecognizer(lexicon, options);
}

std::vector<RecognitionCase> recognitionCases() {
    std::vector<RecognitionCase> cases = {
        {"裸代码", "600519", 1, {withCode("600519", MatchKind::code)}},
        {"裸名称", "贵州茅台", 1, {withCode("600519", MatchKind::name)}},
        {"拼音首字母", "GZMT", 1, {withCode("600519", MatchKind::pinyin)}},
        {"拼音可关闭",
         "GZMT",
         0,
         {},
         [](const auto& lexicon) {
             // The same "GZMT" gives one hit in the case above, so zero here shows that the switch
             // takes effect.
             return withOptions(lexicon, [](RecognizerOptions& o) { o.enablePinyin = false; });
         }},
        {"市场后缀", "000001.SZ", 1, {onMarket("000001", QuoteMarket::sz)}},
        {"市场前缀", "SH600000", 1, {onMarket("600000", QuoteMarket::sh)}},
        {"书名号包裹", "《宁德时代》", 1, {withCode("300750")}},
        {"全角数字", "３００７５０", 1, {withCode("300750")}},
        {"多个代码", "300750、002594", 2, {withCode("300750"), withCode("002594")}},
        {"除权前缀别名", "XD嘉晨智", 1, {onMarket("920096", QuoteMarket::bj)}},
        {"代码优先于名称", "贵州茅台600519", 1, {withCode("600519", MatchKind::code)}},
        {"长名优先", "中国建筑国际和中国建筑", 2, {withName("中国建筑国际"), withName("中国建筑")}},
    };
    // Inputs that must give no hit. "第600519页" holds a code the fixture does list, so it is the
    // surrounding words that must rule it out.
    for (const char* input :
         {"1234567", "第600519页", "邮编 518000", "2026年9月11日", "我们公司研发投入很大", "大盘",
          "沪指", "北向资金", "涨停板", "   "}) {
        cases.emplace_back(std::string("反例「") + input + "」", input, 0);
    }
    // emplace_back cannot deduce a type from bare braces, hence the spelled-out empty arguments
    // before the label-only flag and the two runs.
    cases.emplace_back("空输入", "", 0, std::vector<Expected>{}, MakeRecognizer{}, true, 2);
    // Ignores the fixture it is handed: over an empty lexicon the code must still give a hit that
    // carries it.
    cases.push_back({"空词表仍认合法代码",
                     "600519",
                     1,
                     {withCode("600519")},
                     [](const auto&) { return StockRecognizer(StockLexicon::empty()); },
                     true});
    // 999999 is in the fixture, with an unknown market, yet as a bare code it must give nothing;
    // its name does match in the longest-name case.
    for (const char* input : {"000000", "002999", "999999"}) {
        cases.emplace_back(std::string("词表非空时未知代码「") + input + "」", input, 0);
    }
    cases.push_back(
        {"显式允许未知代码", "002999", 1, {withCode("002999")}, [](const auto& lexicon) {
             // 002999 gave no hit under the default options just above; this option alone must
             // turn it into one.
             return withOptions(lexicon, [](RecognizerOptions& o) { o.allowUnknownCodes = true; });
         }});
    cases.push_back({"不截断识别结果", "300750、002594", 2, {}, [](const auto& lexicon) {
                         return StockRecognizer(lexicon);
                     }});
    // The next four cases belong together: 万科 is an alias of 000002 that must match alone but not
    // at the end of long text, where the nickname 茅台 and the alias 宁德 must fail too.
    cases.emplace_back("长文不认两字名称", longText("万科"), 0);
    cases.emplace_back("短文认两字别名", "万科", 1, std::vector<Expected>{withCode("000002")});
    cases.emplace_back("口语简称不再豁免闸门", longText("茅台"), 0);
    cases.emplace_back("两字别名受闸门管", longText("宁德"), 0);
    return cases;
}

// The size test comes first because it keeps hits[i] in range below. Hits are compared in order,
// so a case with two places also fixes which comes first.
bool matches(const std::vector<StockHit>& hits, const RecognitionCase& c) {
    if (hits.size() != c.count) {
        return false;
    }
    for (std::size_t i = 0; i < c.places.size(); ++i) {
        const Expected& expected = c.places[i];
        const StockHit& hit = hits[i];
        if ((expected.code && hit.entry->code != *expected.code) ||
            (expected.name && hit.entry->name != *expected.name) ||
            (expected.market && hit.entry->market != *expected.market) ||
            (expected.kind && hit.matchKind != *expected.kind)) {
            return false;
        }
    }
    return true;
}

// An empty `expected` means that no market may be found, unlike an unset field of Expected, which
// is not checked.
struct MarketCase {
    std::string_view code;
    std::optional<QuoteMarket> expected;
};

// Besides codes of each market, the table holds six-digit codes without one (700001, 999999) and
// codes a digit short or long (60051, 6005199).
constexpr MarketCase kMarketCases[] = {
    {"600519", QuoteMarket::sh}, {"601668", QuoteMarket::sh}, {"688981", QuoteMarket::sh},
    {"000001", QuoteMarket::sz}, {"002594", QuoteMarket::sz}, {"301029", QuoteMarket::sz},
    {"430047", QuoteMarket::bj}, {"830799", QuoteMarket::bj}, {"920096", QuoteMarket::bj},
    {"510300", QuoteMarket::sh}, {"159915", QuoteMarket::sz}, {"113050", QuoteMarket::sh},
    {"123456", QuoteMarket::sz}, {"700001", std::nullopt},    {"999999", std::nullopt},
    {"60051", std::nullopt},     {"6005199", std::nullopt},
};

} // namespace

// The cases depend on these entries: 中国建筑 is the start of 中国建筑国际, which lets the longest-name case
// tell them apart, and the two-character aliases serve the long-text cases.
std::shared_ptr<const StockLexicon> makeFixtureLexicon() {
    using enum QuoteMarket;
    const auto a = SecurityKind::a;
    std::vector<StockEntry> entries = {
        {"600519", "贵州茅台", sh, a, "GZMT"},
        {"000001", "平安银行", sz, a, "PAYH"},
        {"600000", "浦发银行", sh, a, "PFYH"},
        {"300750", "宁德时代", sz, a, "NDSD", {"宁德"}},
        {"002594", "比亚迪", sz, a, "BYD"},
        {"601668", "中国建筑", sh, a, "ZGJZ"},
        {"999999", "中国建筑国际", unknown, a, "ZGJZGJ"},
        {"000002", "万科A", sz, a, "WKA", {"万科"}},
        {"920096", "XD嘉晨智", bj, a, "JCZ", {"嘉晨智"}},
    };
    return std::make_shared<const StockLexicon>(
        std::move(entries), "test-fixture", std::vector<SecurityKind>{},
        std::vector<std::pair<std::string, std::string>>{{"茅台", "600519"}},
        std::vector<std::string>{}, true, true);
}

std::vector<std::string> describeHits(const std::vector<StockHit>& hits) {
    std::vector<std::string> out;
    out.reserve(hits.size());
    for (const StockHit& hit : hits) {
        out.push_back(hit.entry->code + "/" + hit.entry->name + "/" +
                      std::string(toRaw(hit.matchKind)));
    }
    return out;
}

std::string describeHitsJoined(const std::vector<StockHit>& hits) {
    std::string joined;
    for (const std::string& description : describeHits(hits)) {
        // An empty `joined` marks the first hit reliably, as a description holds two slashes and
        // so is never empty.
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += description;
    }
    return joined;
}

Outcome run() {
    Outcome outcome;
    // Keeps `passed` plus the number of failures equal to `total`.
    const auto record = [&](bool passed, std::string failure) {
        ++outcome.total;
        if (passed) {
            ++outcome.passed;
        } else {
            outcome.failures.push_back(std::move(failure));
        }
    };

    const std::shared_ptr<const StockLexicon> lexicon = makeFixtureLexicon();
    const StockRecognizer standard(lexicon);
    for (const RecognitionCase& c : recognitionCases()) {
        const StockRecognizer own = c.make ? c.make(lexicon) : standard;
        bool passed = true;
        std::vector<StockHit> hits;
        for (int run = 0; run < c.runs; ++run) {
            // The failure text shows the last run's hits, even if an earlier run was the one that
            // did not match.
            hits = own.recognize(std::string_view(c.input));
            passed = passed && matches(hits, c);
        }
        record(passed, c.labelOnly ? c.label : c.label + "：hits=" + describeHitsJoined(hits));
    }

    for (const MarketCase& c : kMarketCases) {
        const std::optional<QuoteMarket> actual = StockCodeRules::market(c.code);
        // Two empty optionals compare equal, so a code without a market passes when none is
        // expected.
        record(actual == c.expected, "TryClassify " + std::string(c.code) + "：实际 " +
                                         (actual ? std::string(toRaw(*actual)) : "nil"));
    }

    const std::string label = "量词上下文不认代码";
    // Puts one of the recogniser's no-hit inputs to the scanner itself, so a failure here places
    // the fault before any lexicon lookup.
    const std::vector<CodeMatch> found =
        CodeScan::scan(TextNormalizer::normalize(u"第600519页"), false);
    std::string listed = "[";
    for (const CodeMatch& match : found) {
        // `listed` starts as "[", so a size above 1 means that a code is already there and a comma
        // is due: two matches read ["600519", "000001"].
        listed += (listed.size() > 1 ? ", \"" : "\"") + match.code + "\"";
    }
    record(found.empty(), label + "：matches=" + listed + "]");
    return outcome;
}

} // namespace nerevo::RecognitionSelfTest
