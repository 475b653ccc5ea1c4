#include "recognition/StockRecognizer.h"

#include "recognition/Utf16.h"
#include "support/VectorForms.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

using Nicknames = std::vector<std::pair<std::string, std::string>>;

std::shared_ptr<const StockLexicon> makeLexicon(std::vector<StockEntry> entries,
                                                Nicknames nicknames = {},
                                                std::vector<std::string> strong = {}) {
    return std::make_shared<const StockLexicon>(
        std::move(entries), "test", std::vector<SecurityKind>{}, std::move(nicknames), strong);
}

// The six-entry lexicon of the name-pass scenarios, with 茅台 a strong nickname of 600519.
std::shared_ptr<const StockLexicon> namePassLexicon() {
    using enum QuoteMarket;
    return makeLexicon(
        {
            {"600519", "贵州茅台", sh, SecurityKind::a, "GZMT"},
            {"000001", "平安银行", sz, SecurityKind::a, "PAYH"},
            {"300750", "宁德时代", sz, SecurityKind::a, "NDSD", {"宁德"}},
            {"000002", "万科A", sz, SecurityKind::a, "WKA", {"万科"}},
            {"601668", "中国建筑", sh, SecurityKind::a, "ZGJZ"},
            {"03311", "中国建筑国际", hk, SecurityKind::hk, "ZGJZGJ"},
        },
        {{"茅台", "600519"}}, {"茅台"});
}

// A wider lexicon for the gates that need brand, Latin, fund and dual-listed names.
std::shared_ptr<const StockLexicon> gateLexicon() {
    using enum QuoteMarket;
    return makeLexicon(
        {
            {"600519", "贵州茅台", sh, SecurityKind::a, "GZMT"},
            {"601318", "中国平安", sh, SecurityKind::a, "ZGPA"},
            {"02318", "中国平安", hk, SecurityKind::hk, "ZGPA"},
            {"000027", "深圳能源", sz, SecurityKind::a, "SZNY"},
            {"AAPL", "苹果公司", us, SecurityKind::us},
            {"TSLA", "特斯拉", us, SecurityKind::us},
            {"09988", "Alibaba", hk, SecurityKind::hk},
            {"GE", "通用电气", us, SecurityKind::us},
            {"BA", "波音", us, SecurityKind::us},
            {"JPM", "JPMorgan Chase", us, SecurityKind::us, std::nullopt, {"摩根大通"}},
            {"600300", "环球300", sh, SecurityKind::a, "HQ", {"环球"}},
            {"510300", "沪深300ETF华泰柏瑞", sh, SecurityKind::fund, std::nullopt, {"沪深300ETF"}},
            {"510330", "沪深300ETF华夏", sh, SecurityKind::fund},
        },
        {{"茅台", "600519"}, {"平安", "601318"}, {"苹果", "AAPL"}}, {"茅台"});
}

// "code:kind@position" per hit, in ranked order.
std::vector<std::string> describe(const std::vector<StockHit>& hits) {
    std::vector<std::string> out;
    for (const StockHit& hit : hits) {
        out.push_back(hit.entry->code + ":" + std::string(toRaw(hit.matchKind)) + "@" +
                      std::to_string(hit.position));
    }
    return out;
}

using Expected = std::vector<std::string>;

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// 54 units of filler that holds no context word: the name at its end stands in a long text.
const std::string kFiller = repeated("今天市场表现平稳。", 6);

struct Case {
    std::string input;
    Expected expected;
};

void expectCases(const StockRecognizer& recognizer, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(describe(recognizer.recognize(std::string_view(c.input))), c.expected) << c.input;
    }
}

} // namespace

TEST(StockRecognizerNames, ScenariosOfTheSixEntryLexicon) {
    const StockRecognizer recognizer(namePassLexicon());
    expectCases(recognizer,
                {
                    // Longest first, no overlap.
                    {"中国建筑国际和中国建筑", {"03311:name@0", "601668:name@7"}},
                    // A two-unit alias: alone it is the whole text, in a long text it needs a
                    // context word.
                    {"万科", {"000002:alias@0"}},
                    {kFiller + "万科", {}},
                    {"万科股价", {"000002:alias@0"}},
                    {kFiller + "宁德", {}},
                    // A strong nickname in a text over 40 units needs a context word or a
                    // second mention.
                    {kFiller + "茅台", {}},
                    {kFiller + "茅台茅台", {"600519:alias@48"}},
                    {"茅台", {"600519:alias@0"}},
                    {"今天茅台涨了", {"600519:alias@2"}},
                    // Spaces between ideographs are compacted; positions count in the result.
                    {"贵州 茅台", {"600519:name@0"}},
                    {"看 贵州 茅台", {"600519:name@1"}},
                    {"贵州茅台600519", {"600519:code@4"}},
                });

    const auto hits = recognizer.recognize(std::string_view("万科"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].confidence, 0.85);
    EXPECT_EQ(hits[0].matchedText, "万科");
    EXPECT_EQ(hits[0].leftContext, "^");
    EXPECT_EQ(hits[0].rightContext, "$");
    const auto name = recognizer.recognize(std::string_view("买贵州茅台"));
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0].confidence, 0.9);
    EXPECT_EQ(name[0].leftContext, "中");
}

TEST(StockRecognizerNames, GatesForBrandsPlacesLatinNamesAndNumbers) {
    const StockRecognizer recognizer(gateLexicon());
    expectCases(recognizer, {
                                // 沪深 is the pair of exchanges: nothing starts at its 深.
                                {"沪深圳能源股价大涨", {}},
                                {"看深圳能源股价大涨", {"000027:name@1"}},
                                // A brand needs stock vocabulary nearby and no sector word.
                                {"苹果股价大涨", {"AAPL:alias@0"}},
                                {"苹果板块股价大涨", {}},
                                {"今天吃了一个苹果", {}},
                                {"苹果", {"AAPL:alias@0"}},
                                // A foreign institution only as the whole selection.
                                {"摩根大通股价大涨", {}},
                                {"摩根大通", {"JPM:alias@0"}},
                                // Latin names must stand free of letters and digits.
                                {"我买了Alibaba股票", {"09988:name@3"}},
                                {"买入 Alibaba 持有", {"09988:name@3"}},
                                {"AlibabaX股票", {}},
                                {"1Alibaba股票", {}},
                                // A name ending in digits is not cut out of a longer number; the
                                // shorter alias at the same place is still tried.
                                {"环球3000点股价", {"600300:alias@0"}},
                                {"环球300股价", {"600300:name@0"}},
                            });
}

TEST(StockRecognizerNames, ListingsOfOneName) {
    const auto lexicon = gateLexicon();
    const StockRecognizer recognizer(lexicon);
    RecognizerOptions all;
    all.dedupeListingsByCode = false;
    const StockRecognizer everyListing(lexicon, all);
    RecognizerOptions hongKongFirst;
    hongKongFirst.kindPriority = {SecurityKind::hk, SecurityKind::a};
    const StockRecognizer hongKong(lexicon, hongKongFirst);

    // Two listings at one place: kind priority orders them.
    expectCases(recognizer, {{"中国平安", {"601318:name@0", "02318:name@0"}}});
    expectCases(hongKong, {{"中国平安", {"02318:name@0", "601318:name@0"}}});
    // The text names one listing by its code: the name adds no other. A code of another kind
    // elsewhere picks the listing of that kind.
    expectCases(recognizer, {{"中国平安 02318", {"02318:code@5"}},
                             {"中国平安与600519", {"600519:code@5", "601318:name@0"}}});
    expectCases(everyListing,
                {{"中国平安 02318", {"02318:code@5", "601318:name@0"}},
                 {"中国平安与600519", {"600519:code@5", "601318:name@0", "02318:name@0"}}});
    // The one market the text speaks of picks its listing, its words found across the spaces
    // that stay in the text; words of two markets pick none.
    expectCases(recognizer, {{"港股中国平安", {"02318:name@2"}},
                             {"H 股中国平安", {"02318:name@3"}},
                             {"沪 市中国平安", {"601318:name@2"}},
                             {"A 股和港股中国平安", {"601318:name@6", "02318:name@6"}}});
    // A weak nickname needs a context word even in a short text.
    expectCases(recognizer,
                {{"平安", {"601318:alias@0"}}, {"平安回家", {}}, {"平安股价", {"601318:alias@0"}}});
}

TEST(StockRecognizerNames, AnEtfNameTakesItsManagerFromEitherSide) {
    const StockRecognizer recognizer(gateLexicon());
    expectCases(recognizer, {
                                {"华夏沪深300ETF", {"510330:alias@2"}},
                                {"沪深300ETF华夏", {"510330:name@0"}},
                                {"沪深300ETF", {"510300:alias@0"}},
                                // A manager without such a fund: nothing at that place.
                                {"南方沪深300ETF", {}},
                            });
}

// A weak nickname is taken only with a context word wholly inside its window (20 units to
// either side), wherever the word stands in the steps of the wide form and whether the text
// ends inside a word or right after one.
TEST(StockRecognizerNames, AContextWordCountsAnywhereInTheWindowInBothForms) {
    const StockRecognizer recognizer(gateLexicon());
    nerevo::test::forEachVectorForm([&](bool on) {
        for (const std::size_t name : {std::size_t{5}, std::size_t{40}}) {
            for (std::size_t word = 0; word + 2 <= name + 40; ++word) {
                if (word + 2 > name && word < name + 2) {
                    continue; // the word and the name would overlap
                }
                std::u16string text(std::max(name, word) + 2, u'好');
                text.replace(name, 2, u"平安");
                text.replace(word, 2, u"股价");
                const bool inWindow = word + 20 >= name && word + 2 <= name + 22;
                const Expected expected =
                    inWindow ? Expected{"601318:alias@" + std::to_string(name)} : Expected{};
                const std::string input = utf16::toUtf8(text);
                EXPECT_EQ(describe(recognizer.recognize(std::string_view(input))), expected)
                    << input << " " << on;
                // The text cut inside the word: no context word.
                const std::string cut = utf16::toUtf8(text.substr(0, word + 1));
                if (word > name) {
                    EXPECT_EQ(describe(recognizer.recognize(std::string_view(cut))), Expected{})
                        << cut << " " << on;
                }
            }
        }
    });
}

// A hit refers to the lexicon's own entry and keeps the lexicon alive after the recogniser and
// every other owner are gone; hits compare by the entry's value, wherever it is held.
TEST(StockRecognizerHits, ShareTheirLexiconEntry) {
    std::weak_ptr<const StockLexicon> watched;
    std::vector<StockHit> hits;
    {
        const std::shared_ptr<const StockLexicon> lexicon = namePassLexicon();
        watched = lexicon;
        hits = StockRecognizer(lexicon).recognize(std::string_view("贵州茅台和宁德时代"));
        ASSERT_EQ(hits.size(), 2u);
        EXPECT_EQ(&*hits[0].entry, lexicon->entry("600519"));
    }
    EXPECT_FALSE(watched.expired());
    const StockHit copy = hits[0];
    hits.clear();
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(copy.entry->name, "贵州茅台");
    StockHit byValue = copy;
    byValue.entry = StockEntry(*copy.entry);
    EXPECT_EQ(byValue, copy);
    byValue.entry = StockEntry("600519", "贵州茅台", QuoteMarket::sh, SecurityKind::a);
    EXPECT_NE(byValue, copy); // the lexicon's entry has pinyin initials
    StockHit none;
    EXPECT_EQ(none.entry, StockEntry());
    EXPECT_TRUE(none.entry->code.empty());
}

// Each security is reported once, whether its code fits in a number or is longer.
TEST(StockRecognizerHits, OneHitPerCodeShortOrLong) {
    using enum QuoteMarket;
    const auto lexicon = makeLexicon({
        {"ABCDEFGH1", "甲乙科技", us, SecurityKind::us},
        {"ABCDEFGH2", "丙丁科技", us, SecurityKind::us},
        {"600519", "贵州茅台", sh, SecurityKind::a},
        {"600518", "贵州茅苔", sh, SecurityKind::a},
    });
    const StockRecognizer recognizer(lexicon);
    expectCases(recognizer,
                {
                    {"甲乙科技和丙丁科技，甲乙科技股价", {"ABCDEFGH1:name@0", "ABCDEFGH2:name@5"}},
                    {"贵州茅台600519，贵州茅苔，贵州茅台", {"600519:code@4", "600518:name@11"}},
                });
}

TEST(StockRecognizerCodes, CodesAndTheirGates) {
    const auto lexicon = gateLexicon();
    const StockRecognizer recognizer(lexicon);
    expectCases(recognizer,
                {
                    {"", {}},
                    {"，。、  ！", {}},
                    {"600519", {"600519:code@0"}},
                    // A ticker selected alone may be lower case; an acronym never is a ticker.
                    {"tsla", {"TSLA:code@0"}},
                    {"Tsla", {"TSLA:code@0"}},
                    {"etf", {}},
                    {"看看TSLA", {"TSLA:code@2"}},
                    // Two-letter tickers need a context word, unless selected alone.
                    {"GE 股价", {"GE:code@0"}},
                    {"GE", {"GE:code@0"}},
                    {"看看GE怎么样", {}},
                    // Codes the lexicon does not hold.
                    {"002999", {}},
                    // Program text yields no tickers.
                    {"git --version TSLA", {}},
                });

    RecognizerOptions unknown;
    unknown.allowUnknownCodes = true;
    const auto placeholder =
        StockRecognizer(lexicon, unknown).recognize(std::string_view("002999"));
    ASSERT_EQ(placeholder.size(), 1u);
    EXPECT_EQ(placeholder[0].entry,
              StockEntry("002999", "002999", QuoteMarket::sz, SecurityKind::a));
    EXPECT_EQ(placeholder[0].confidence, 0.95);
    const auto anyCode =
        StockRecognizer(StockLexicon::empty()).recognize(std::string_view("002999"));
    ASSERT_EQ(anyCode.size(), 1u);
    EXPECT_EQ(anyCode[0].entry->name, "002999");

    const auto known = recognizer.recognize(std::string_view("看看 sh600519 吧"));
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0].matchedText, "sh600519");
    EXPECT_EQ(known[0].confidence, 1.0);
    EXPECT_EQ(known[0].leftContext, "中_");
    EXPECT_EQ(known[0].rightContext, "_中");
}

TEST(StockRecognizerCodes, TheUsLengthGateInItsThreeRegimes) {
    const auto lexicon = gateLexicon();
    const auto tickersIn = [&](int shortMax, int weakMax, std::size_t units, const char* ticker) {
        RecognizerOptions options;
        options.shortSelectionMaxLength = shortMax;
        options.weakMatchMaxTextLength = weakMax;
        // The ticker, a space, a context word and filler up to the length.
        std::u16string text = utf16::fromUtf8(ticker) + u" 股价";
        while (text.size() < units) {
            text += u"好";
        }
        return StockRecognizer(lexicon, options).recognize(text).size();
    };
    // Up to the short length every ticker; up to the weak length three letters or more;
    // beyond it none.
    EXPECT_EQ(tickersIn(16, 40, 16, "GE"), 1u);
    EXPECT_EQ(tickersIn(16, 40, 17, "GE"), 0u);
    EXPECT_EQ(tickersIn(16, 40, 40, "JPM"), 1u);
    EXPECT_EQ(tickersIn(16, 40, 41, "JPM"), 0u);
    // A short length not below the weak one: no ticker beyond the smaller of the two.
    EXPECT_EQ(tickersIn(30, 20, 20, "JPM"), 1u);
    EXPECT_EQ(tickersIn(30, 20, 21, "JPM"), 0u);
    EXPECT_EQ(tickersIn(20, 20, 21, "JPM"), 0u);
}

TEST(StockRecognizerCodes, EnabledKindsFilterCodesNamesAndPinyin) {
    RecognizerOptions onlyHongKong;
    onlyHongKong.enabledKinds = {SecurityKind::hk};
    const StockRecognizer recognizer(gateLexicon(), onlyHongKong);
    expectCases(recognizer, {{"600519", {}},
                             {"贵州茅台", {}},
                             {"GZMT", {}},
                             {"中国平安", {"02318:name@0"}},
                             {"中国平安与600519", {"02318:name@0"}}});
}

TEST(StockRecognizerPinyin, InitialsInCapitalsOrAsTheWholeSelection) {
    const auto lexicon = gateLexicon();
    const StockRecognizer recognizer(lexicon);
    expectCases(recognizer, {
                                {"GZMT", {"600519:pinyin@0"}},
                                {"gzmt", {"600519:pinyin@0"}},
                                {"看看GZMT", {"600519:pinyin@2"}},
                                {"看看gzmt", {}},
                                // Only whole runs of three to six letters.
                                {"GZMTX", {}},
                                {"XGZMT", {}},
                                // Two listings under one token, each once.
                                {"ZGPA", {"601318:pinyin@0", "02318:pinyin@0"}},
                            });
    RecognizerOptions off;
    off.enablePinyin = false;
    EXPECT_TRUE(StockRecognizer(lexicon, off).recognize(std::string_view("GZMT")).empty());
    RecognizerOptions noNames;
    noNames.enableNameMatch = false;
    EXPECT_TRUE(StockRecognizer(lexicon, noNames).recognize(std::string_view("贵州茅台")).empty());
    // Without any entry there is nothing to look up.
    EXPECT_TRUE(StockRecognizer(StockLexicon::empty()).recognize(std::string_view("gzmt")).empty());
}

TEST(StockRecognizerRanking, MatchKindMentionsPositionKindAndFindingOrder) {
    const StockRecognizer recognizer(gateLexicon());
    // A code comes first wherever it stands; names by position.
    expectCases(recognizer, {{"深圳能源和贵州茅台，还有 601318",
                              {"601318:code@13", "000027:name@0", "600519:name@5"}}});

    // From 121 units on, the security mentioned three times leads its match kind.
    std::string text = "深圳能源" + repeated("今天市场表现平稳。", 12) + "贵州茅台贵州茅台贵州茅台";
    ASSERT_GE(utf16::fromUtf8(text).size(), 121u);
    expectCases(recognizer, {{text, {"600519:name@100", "000027:name@0"}}});
    // Below 121 units position decides.
    const std::string shorter = "深圳能源" + repeated("今天市场表现平稳。", 4) + "贵州茅台贵州茅台";
    expectCases(recognizer, {{shorter, {"000027:name@0", "600519:name@36"}}});
}

TEST(StockRecognizerRanking, MentionsAreCountedAlikeByTheWidestAndTheSse2Steps) {
    const StockRecognizer recognizer(gateLexicon());
    const std::string filler = repeated("今天市场表现平稳", 16); // 128 units
    const auto units = [&](std::size_t n) { return filler.substr(0, 3 * n); };
    // The last mention ends the text, at each place of a step: the last, partial step holds it.
    // A name whose first and last characters stand there with others between is not one.
    nerevo::test::forEachVectorForm([&](bool on) {
        SCOPED_TRACE(on ? "wide" : "SSE2");
        for (std::size_t at = 0; at <= 70; ++at) {
            const std::string between = "贵州茅台" + units(at);
            expectCases(recognizer,
                        {{"深圳能源" + units(120) + between + "贵州茅台",
                          {"600519:name@124", "000027:name@0"}},
                         {"深圳能源深圳能源" + units(120) + between + "贵州茅台贵州茅台",
                          {"600519:name@128", "000027:name@0"}},
                         {"深圳能源深圳能源" + units(120) + between + "贵州银台",
                          {"000027:name@0", "600519:name@128"}}});
        }
    });
}

TEST(StockRecognizerRanking, MentionsDoNotOverlapAndNamesSharingAFirstCharacterCountApart) {
    using enum QuoteMarket;
    const StockRecognizer recognizer(makeLexicon({
        {"600601", "青青青", sh, SecurityKind::a},
        {"600036", "招商银行", sh, SecurityKind::a},
        {"601318", "中国平安", sh, SecurityKind::a},
        {"601668", "中国建筑", sh, SecurityKind::a},
    }));
    // 青青青 stands once in 青青青青青 (three times if occurrences could overlap); 中国平安 three
    // times and 中国建筑 once, although both begin with 中.
    const std::string text = "青青青青青" + repeated("今天市场表现平稳。", 12) +
                             "招商银行招商银行中国建筑中国平安中国平安中国平安";
    expectCases(
        recognizer,
        {{text, {"601318:name@113", "600036:name@101", "600601:name@0", "601668:name@109"}}});
}

TEST(StockRecognizerRanking, MentionsCountedOnceWhereverTheTextEnds) {
    using enum QuoteMarket;
    const StockRecognizer recognizer(makeLexicon({
        {"600036", "招商银行", sh, SecurityKind::a},
        {"601318", "中国平安", sh, SecurityKind::a},
        {"600519", "贵州茅台", sh, SecurityKind::a},
    }));
    // 中国平安 twice leads; 招商银行 once (招工银行 has its first and last characters only) and
    // 贵州茅台 once near the end keep their order, wherever the end falls among the places the
    // text is read in blocks of.
    for (int pad = 0; pad < 32; ++pad) {
        const std::string text = "招商银行" + kFiller + "招工银行" + repeated("好", pad) +
                                 "中国平安" + kFiller + "中国平安" + "贵州茅台" +
                                 repeated("好", pad % 5);
        std::vector<std::string> codes;
        for (const StockHit& hit : recognizer.recognize(std::string_view(text))) {
            codes.push_back(hit.entry->code);
        }
        EXPECT_EQ(codes, (std::vector<std::string>{"601318", "600036", "600519"})) << pad;
    }
}

TEST(StockRecognizerRanking, MentionsAmongManyHits) {
    // Eighteen securities in one text (more than are compared at once), the last one three
    // times; every name also crosses the places where the text is read in blocks.
    std::vector<StockEntry> entries;
    std::string text;
    Expected expected;
    const std::u16string_view marks = u"甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未";
    for (std::size_t k = 0; k < marks.size(); ++k) {
        const std::string name = "测" + utf16::toUtf8(marks.substr(k, 1)) + "科技";
        const std::string code = std::to_string(600600 + k);
        entries.push_back({code, name, QuoteMarket::sh, SecurityKind::a});
        // The commas become spaces, which go between ideographs.
        expected.push_back(code + ":name@" + std::to_string(4 * k));
        text += name + "，";
    }
    const std::string last = entries.back().name;
    text += kFiller + last + last;
    expected.insert(expected.begin(), expected.back());
    expected.pop_back();
    const StockRecognizer recognizer(makeLexicon(std::move(entries)));
    expectCases(recognizer, {{text, expected}});
}

TEST(StockRecognizerQuery, LooksLikeStockQuery) {
    const std::pair<const char*, bool> cases[] = {
        {"茅台", true},
        {"贵州茅台", true},
        {" 贵州茅台\n", true},
        {"我们公司研发投入很大", false},
        {"AAPL", true},
        {"600519", true},
        {"600519.SH", true},
        {"*ST样本", true},
        {"中国平安H", true},
        {"茅台 600519", false},
        {"茅台,五粮液", false},
        {"五粮液", false},
        {"茅", false},
        {"abcdefg", false},
        {"", false},
        {"...", false},
        {"1234567890123", false},
        {"茅台😀", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(StockRecognizer::looksLikeStockQuery(std::string_view(text)), expected) << text;
    }
}

TEST(StockRecognizerHelpers, CompactionContextWordsMentionsAndLatinTests) {
    const std::pair<std::u16string_view, std::u16string_view> compactions[] = {
        {u"贵州 茅台", u"贵州茅台"},
        {u"茅台 600519", u"茅台 600519"},
        {u"Tesla 汽车", u"Tesla 汽车"},
        {u"中 国 平 安", u"中国平安"},
        {u" 中国", u" 中国"},
        // A mark on the ideograph after the space makes it no single ideograph.
        {u"中 国\u0301", u"中 国\u0301"},
        // Longer texts, read eight units at a time: spaces between ideographs go wherever they
        // stand in the eight, the others stay, as does one at the very start or end.
        {u"中 国平安与招商 银行 today 发布 财报 股价 上涨",
         u"中国平安与招商银行 today 发布财报股价上涨"},
        {u" 贵州茅台股份有限公司 发布 年报 ", u" 贵州茅台股份有限公司发布年报 "},
        {u"贵州茅台酒股份 有限公司", u"贵州茅台酒股份有限公司"},
        {u"ABCDEFG 中国 平安 HIJ 银行  保险 K", u"ABCDEFG 中国平安 HIJ 银行  保险 K"},
        {u"Ｔｅｓｌａ 特斯拉 汽车 交付 量", u"Ｔｅｓｌａ 特斯拉汽车交付量"},
        {u"中 国 平 安 银 行 股 份 有 限 公 司 发 布 年 报", u"中国平安银行股份有限公司发布年报"},
    };
    // Texts long enough for the widest steps (32 units), ending anywhere in one: a space
    // between ideographs, one that is not, and one at the very end, at each place of a step.
    std::vector<std::pair<std::u16string, std::u16string>> longer;
    for (std::size_t at = 0; at <= 70; ++at) {
        const std::u16string ideographs(at, u'股');
        longer.emplace_back(ideographs + u" 股股", at == 0 ? u" 股股" : ideographs + u"股股");
        longer.emplace_back(ideographs + u"A 股", ideographs + u"A 股");
        longer.emplace_back(ideographs + u" ", ideographs + u" ");
    }
    nerevo::test::forEachVectorForm([&](bool on) {
        for (const auto& [text, expected] : compactions) {
            EXPECT_EQ(StockRecognizer::compactCJKSpaces(text), expected) << on;
        }
        for (const auto& [text, expected] : longer) {
            EXPECT_EQ(StockRecognizer::compactCJKSpaces(text), expected) << on;
        }
    });

    const std::u16string_view words[] = {u"股价", u"stock"};
    const std::u16string text = u"股价" + std::u16string(40, u'好') + u"股价";
    // The window reaches 20 units to either side of the span.
    EXPECT_TRUE(StockRecognizer::hasContextWord(text, 20, 2, words));
    EXPECT_FALSE(StockRecognizer::hasContextWord(text, 21, 2, words));
    EXPECT_TRUE(StockRecognizer::hasContextWord(text, 22, 2, words));
    EXPECT_FALSE(StockRecognizer::hasContextWord(text, 22, 1, words));
    EXPECT_TRUE(StockRecognizer::hasContextWord(u"TSLA STOCK", 0, 4, words));
    // The span itself counts.
    EXPECT_TRUE(StockRecognizer::hasContextWord(u"股价", 0, 2, words));

    EXPECT_TRUE(StockRecognizer::isRepeatedMention(u"Tesla and tesla", u"TESLA"));
    EXPECT_FALSE(StockRecognizer::isRepeatedMention(u"茅台茅", u"茅台"));
    EXPECT_FALSE(StockRecognizer::isRepeatedMention(u"茅台茅台", u""));

    EXPECT_TRUE(StockRecognizer::isLatinName(u"AT&T"));
    EXPECT_TRUE(StockRecognizer::isLatinName(u"Berkshire Hathaway B"));
    EXPECT_FALSE(StockRecognizer::isLatinName(u"300"));
    EXPECT_FALSE(StockRecognizer::isLatinName(u"Tesla汽车"));
    EXPECT_FALSE(StockRecognizer::isLatinName(u""));

    EXPECT_TRUE(StockRecognizer::hasLatinBoundaries(u"买Tesla", 1, 5));
    EXPECT_FALSE(StockRecognizer::hasLatinBoundaries(u"1Tesla", 1, 5));
    EXPECT_FALSE(StockRecognizer::hasLatinBoundaries(u"TeslaX", 0, 5));
    EXPECT_TRUE(StockRecognizer::hasLatinBoundaries(u"Tesla-X", 0, 5));
}

// A capital sigma (whose lower case depends on its neighbours) sends the name pass from its
// key tree to one look-up per window length, and any letter with a case outside ASCII from the
// one pass over ASCII and caseless text to the general one: all must find the same names.
TEST(StockRecognizerNames, TextsWhoseLowerCaseDependsOnContextMatchAlike) {
    const StockRecognizer recognizer(gateLexicon());
    const std::string_view pieces[] = {
        "贵州茅台", "茅台",    "中国平安", "平安", "深圳能源", "沪",     "苹果", "板块",
        "股价",     "Alibaba", "ALIBABA",  "环球", "300",      "0",      "华夏", "沪深300ETF",
        "摩根大通", " ",       "今天",     "好",   "X",        "600519", "02318"};
    const auto summary = [](const std::vector<StockHit>& hits) {
        std::vector<std::string> out;
        for (const StockHit& hit : hits) {
            out.push_back(hit.entry->code + ":" + std::string(toRaw(hit.matchKind)) + "@" +
                          std::to_string(hit.position) + ":" + hit.matchedText);
        }
        return out;
    };
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> count(1, 12);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int i = count(random); i > 0; --i) {
            text += pieces[pick(random)];
        }
        const auto found = summary(recognizer.recognize(std::string_view(text + " Ж")));
        ASSERT_EQ(summary(recognizer.recognize(std::string_view(text + " Σ"))), found) << text;
        ASSERT_EQ(summary(recognizer.recognize(std::string_view(text + " x"))), found) << text;
    }
}
