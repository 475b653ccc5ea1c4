#include "recognition/StockLexicon.h"

#include "core/WideVectors.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

LexiconDocument::Item item(std::string code, std::string name, std::string market,
                           std::optional<std::string> kind = std::nullopt,
                           std::optional<std::string> pinyin = std::nullopt,
                           std::optional<std::vector<std::string>> aliases = std::nullopt) {
    LexiconDocument::Item out;
    out.code = std::move(code);
    out.name = std::move(name);
    out.market = std::move(market);
    out.kind = std::move(kind);
    out.pinyin = std::move(pinyin);
    out.aliases = std::move(aliases);
    return out;
}

LexiconDocument document(std::vector<LexiconDocument::Item> items,
                         std::vector<LexiconDocument::Nickname> nicknames = {}) {
    LexiconDocument out;
    out.version = "test";
    out.count = static_cast<std::int64_t>(items.size());
    out.items = std::move(items);
    if (!nicknames.empty()) {
        out.nicknames = std::move(nicknames);
    }
    return out;
}

std::shared_ptr<const StockLexicon> built(LexiconDocument doc,
                                          const StockLexicon::BuildOptions& options = {}) {
    StockLexiconResult result = StockLexicon::build(std::move(doc), options);
    if (const auto* error = std::get_if<LexiconError>(&result)) {
        ADD_FAILURE() << error->description();
        return StockLexicon::empty();
    }
    return std::get<std::shared_ptr<const StockLexicon>>(result);
}

std::vector<std::string> codes(StockLexicon::Entries entries) {
    std::vector<std::string> out;
    for (const StockEntry* entry : entries) {
        out.push_back(entry->code);
    }
    return out;
}

using Codes = std::vector<std::string>;

StockLexicon::BuildOptions options(bool indexPinyin, std::vector<SecurityKind> enabledKinds,
                                   bool indexNicknames) {
    StockLexicon::BuildOptions out;
    out.indexPinyin = indexPinyin;
    out.enabledKinds = std::move(enabledKinds);
    out.indexNicknames = indexNicknames;
    return out;
}

} // namespace

TEST(StockLexicon, RefusesADocumentWhoseCountDiffers) {
    LexiconDocument doc =
        document({item("600519", "贵州茅台", "SH"), item("000001", "平安银行", "SZ")});
    doc.count = 3;
    const StockLexiconResult result = StockLexicon::build(doc);
    ASSERT_TRUE(std::holds_alternative<LexiconError>(result));
    EXPECT_EQ(std::get<LexiconError>(result), LexiconError::countMismatch(3, 2));
    EXPECT_EQ(std::get<LexiconError>(result).description(),
              "股票词库 count=3 与实际条目数 2 不一致");
    EXPECT_EQ(LexiconError::missing("/x/lexicon.json").description(),
              "找不到股票词库文件：/x/lexicon.json");

    // A matching count builds, even when items are then skipped.
    const auto lexicon = built(document({item("  ", "空代码", "SH"), item("600000", "", "SH")}));
    EXPECT_EQ(lexicon->totalEntryCount(), 0u);
}

TEST(StockLexicon, BuildsEntriesFromItems) {
    const auto lexicon = built(document({
        item(" 600519", "贵州茅台", "sh"),
        item("600000", "浦发银行", "SS"),           // unreadable market: the code's
        item("12", "无市场", "XX"),                 // neither: skipped
        item("000001", "\t", "SZ"),                 // blank name: skipped
        item("510300", "沪深300ETF华泰柏瑞", "SH"), // kind from the code
        item("113050", "样本转债", "SH", "cb"), item("00700", "腾讯控股", "hk", " HongKong "),
        item("AAPL", "苹果公司", "US", std::nullopt, "PGGS",
             std::vector<std::string>{"苹果公司股票"}),
        item("00001", "长和", "HK", "stock"), // unknown kind: the code's
    }));
    // Codes and names are kept as written.
    ASSERT_NE(lexicon->entry(" 600519"), nullptr);
    EXPECT_EQ(lexicon->entry("600519"), nullptr);
    EXPECT_EQ(lexicon->entry(" 600519")->market, QuoteMarket::sh);
    EXPECT_EQ(lexicon->entry("600000")->market, QuoteMarket::sh);
    EXPECT_EQ(lexicon->entry("12"), nullptr);
    EXPECT_EQ(lexicon->entry("000001"), nullptr);
    EXPECT_EQ(lexicon->entry("510300")->kind, SecurityKind::fund);
    EXPECT_EQ(lexicon->entry("113050")->kind, SecurityKind::bond);
    EXPECT_EQ(lexicon->entry("00700")->kind, SecurityKind::hk);
    EXPECT_EQ(lexicon->entry("00700")->market, QuoteMarket::hk);
    EXPECT_EQ(lexicon->entry("00001")->kind, SecurityKind::hk);
    EXPECT_EQ(lexicon->entry("AAPL")->kind, SecurityKind::us);
    EXPECT_EQ(lexicon->entry("AAPL")->pinyin, "PGGS");
    EXPECT_EQ(lexicon->totalEntryCount(), 7u);

    // A Chinese US name is a key, as its Chinese alias is; its pinyin never is.
    EXPECT_EQ(codes(lexicon->entries(u"苹果公司")), Codes{"AAPL"});
    EXPECT_EQ(codes(lexicon->entries(u"苹果公司股票")), Codes{"AAPL"});
    EXPECT_EQ(codes(lexicon->allEntries(u"苹果公司股票")), Codes{"AAPL"});
    EXPECT_TRUE(lexicon->pinyinEntries(u"PGGS").empty());
    EXPECT_EQ(codes(lexicon->entries(u"沪深300etf华泰柏瑞")), Codes{"510300"});
}

TEST(StockLexicon, KeysAreTrimmedLowerCasedAndLongEnough) {
    const auto lexicon = built(document({
        item("600001", "*ST样本", "SH", "a", "STYB"),
        item("600002", "*AB", "SH", "a", "A"),
        item("300750", "宁德时代", "SZ", "a", "ndsd",
             std::vector<std::string>{"  宁德  ", "宁", "大盘", "\t"}),
    }));
    EXPECT_EQ(codes(lexicon->entries(u"*st样本")), Codes{"600001"});
    EXPECT_EQ(codes(lexicon->entries(u"ST样本")), Codes{"600001"});
    EXPECT_EQ(codes(lexicon->entries(u"*ab")), Codes{"600002"});
    EXPECT_TRUE(lexicon->entries(u"AB").empty());
    EXPECT_EQ(codes(lexicon->entries(u"宁德")), Codes{"300750"});
    EXPECT_TRUE(lexicon->entries(u"  宁德  ").empty()); // probes are not trimmed
    EXPECT_TRUE(lexicon->entries(u"宁").empty());
    EXPECT_TRUE(lexicon->entries(u"大盘").empty());
    EXPECT_EQ(codes(lexicon->pinyinEntries(u"NDSD")), Codes{"300750"});
    EXPECT_EQ(codes(lexicon->pinyinEntries(u"styb")), Codes{"600001"});
    EXPECT_TRUE(lexicon->pinyinEntries(u"a").empty());
    EXPECT_EQ(lexicon->maxNameLength(), 5u); // *st样本, 宁德时代 has 4 units
    EXPECT_EQ(lexicon->allMaxNameLength(), 5u);

    const auto noPinyin =
        built(document({item("300750", "宁德时代", "SZ", "a", "NDSD")}), options(false, {}, true));
    EXPECT_EQ(noPinyin->entry("300750")->pinyin, std::nullopt);
    EXPECT_TRUE(noPinyin->pinyinEntries(u"ndsd").empty());
}

TEST(StockLexicon, RepeatedCodesKeepTheLaterEntryButTheFirstKey) {
    const auto lexicon = built(document({
        item("600519", "贵州茅台", "SH", "a", "GZMT"),
        item("600519", "贵州茅台", "SH", "fund", "GZMT"),
        item("600519", "茅台新名", "SH", "a"),
    }));
    EXPECT_EQ(lexicon->entry("600519")->name, "茅台新名");
    EXPECT_EQ(lexicon->entryOfAnyKind("600519")->name, "茅台新名");
    const StockLexicon::Entries byName = lexicon->entries(u"贵州茅台");
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName[0]->kind, SecurityKind::a);
    EXPECT_EQ(lexicon->pinyinEntries(u"gzmt").size(), 1u);
    EXPECT_EQ(lexicon->kindCounts(),
              (std::map<SecurityKind, int>{{SecurityKind::a, 2}, {SecurityKind::fund, 1}}));
    EXPECT_EQ(lexicon->totalEntryCount(), 1u);
}

// Thousands of codes fill the code table well past its first slots, so look-ups probe past
// codes of other entries; codes one byte apart, long ones and repeated ones among them.
TEST(StockLexicon, EveryCodeOfALargeLexiconIsFoundAndNoOther) {
    std::vector<StockEntry> entries;
    for (int i = 0; i < 5000; ++i) {
        const std::string digits = std::to_string(600000 + i);
        entries.emplace_back(digits, "名" + digits, QuoteMarket::sh, SecurityKind::a);
        if (i % 10 == 0) {
            entries.emplace_back("LONGCODE" + digits, "长" + digits, QuoteMarket::us,
                                 SecurityKind::us);
        }
    }
    entries.emplace_back("600007", "新名", QuoteMarket::sh, SecurityKind::fund);
    const StockLexicon lexicon(entries, "test", {SecurityKind::a, SecurityKind::us}, {}, {});
    EXPECT_EQ(lexicon.totalEntryCount(), 5500u);
    for (const StockEntry& entry : entries) {
        const StockEntry* found = lexicon.entryOfAnyKind(entry.code);
        ASSERT_NE(found, nullptr) << entry.code;
        EXPECT_EQ(found->code, entry.code);
    }
    EXPECT_EQ(lexicon.entryOfAnyKind("600007")->name, "新名");
    // Over the enabled kinds the A share keeps its code: the fund that replaced it is not one.
    EXPECT_EQ(lexicon.entry("600007")->name, "名600007");
    EXPECT_EQ(lexicon.entry("600008")->name, "名600008");
    EXPECT_EQ(lexicon.entry("LONGCODE600010")->name, "长600010");
    for (std::string_view absent :
         {"605000", "60000", "6000000", "LONGCODE600011", "LONGCODE60001", "600001 ", ""}) {
        EXPECT_EQ(lexicon.entryOfAnyKind(absent), nullptr) << absent;
    }
}

TEST(StockLexicon, NamesShareAKeyInDocumentOrder) {
    const auto lexicon = built(document({
        item("601318", "中国平安", "SH"),
        item("02318", "中国平安", "HK"),
    }));
    EXPECT_EQ(codes(lexicon->entries(u"中国平安")), (Codes{"601318", "02318"}));
}

TEST(StockLexicon, EnabledKindsDecideWhatCanBeFound) {
    const auto doc = [] {
        return document(
            {
                item("600519", "贵州茅台", "SH", "a", "GZMT", std::vector<std::string>{"茅台酒"}),
                item("00700", "腾讯控股", "HK", "hk", "TXKG"),
                item("159001", "样本成长混合", "SZ", "fund", std::nullopt,
                     std::vector<std::string>{"样本成长"}),
            },
            {{"茅台", "600519", "STRONG"},
             {"鹅厂", "00700", "strong"},
             {"腾讯", "00700", std::nullopt},
             {"  ", "600519", "strong"},
             {"无码", "", std::nullopt},
             {"幽灵", "999999", "weak"}});
    };
    const auto lexicon =
        built(doc(), options(true, {SecurityKind::a, SecurityKind::a, SecurityKind::fund}, true));
    EXPECT_EQ(lexicon->enabledKinds(),
              (std::vector<SecurityKind>{SecurityKind::a, SecurityKind::fund}));
    EXPECT_EQ(lexicon->entry("00700"), nullptr);
    EXPECT_NE(lexicon->entryOfAnyKind("00700"), nullptr);
    for (std::string_view code : {"00700", "600519", "159001", "999999", ""}) {
        const StockLexicon::CodeEntries both = lexicon->codeEntries(code);
        EXPECT_EQ(both.enabled, lexicon->entry(code)) << code;
        EXPECT_EQ(both.anyKind, lexicon->entryOfAnyKind(code)) << code;
    }
    EXPECT_EQ(lexicon->enabledEntryCount(), 2u);
    EXPECT_EQ(lexicon->totalEntryCount(), 3u);
    EXPECT_TRUE(lexicon->entries(u"腾讯控股").empty());
    EXPECT_EQ(codes(lexicon->allEntries(u"腾讯控股")), Codes{"00700"});
    EXPECT_TRUE(lexicon->pinyinEntries(u"TXKG").empty());

    // A fund without a fund word is found only by its alias, and only among enabled kinds.
    EXPECT_TRUE(lexicon->entries(u"样本成长混合").empty());
    EXPECT_EQ(codes(lexicon->entries(u"样本成长")), Codes{"159001"});
    EXPECT_TRUE(lexicon->allEntries(u"样本成长").empty());
    EXPECT_EQ(codes(lexicon->allEntries(u"茅台酒")), Codes{"600519"});

    // Nicknames count only for indexed codes, but every well-formed row is declared.
    EXPECT_EQ(codes(lexicon->nicknameEntries(u"茅台")), Codes{"600519"});
    EXPECT_TRUE(lexicon->nicknameEntries(u"鹅厂").empty());
    EXPECT_TRUE(lexicon->nicknameEntries(u"幽灵").empty());
    EXPECT_EQ(lexicon->nicknameKeyCount(), 1u);
    EXPECT_EQ(lexicon->declaredNicknames(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"茅台", "600519"}, {"鹅厂", "00700"}, {"腾讯", "00700"}, {"幽灵", "999999"}}));
    EXPECT_EQ(lexicon->strongNicknames(),
              (std::unordered_set<std::u16string>{u"茅台", u"鹅厂", u"  "}));

    const StockEntry* moutai = lexicon->entry("600519");
    const StockEntry* tencent = lexicon->entryOfAnyKind("00700");
    const std::vector<const StockEntry*> mine{moutai};
    const std::vector<const StockEntry*> other{tencent};
    EXPECT_TRUE(lexicon->nicknameMatches(u"茅台", mine));
    EXPECT_TRUE(lexicon->isStrongNickname(u"茅台", mine));
    EXPECT_FALSE(lexicon->nicknameMatches(u"茅台", other));
    EXPECT_FALSE(lexicon->nicknameMatches(u"茅台", {}));
    EXPECT_FALSE(lexicon->isStrongNickname(u"鹅厂", other));
    EXPECT_EQ(lexicon->declaredNicknamesOf("00700"),
              (std::vector<std::string_view>{"鹅厂", "腾讯"}));
    EXPECT_EQ(lexicon->declaredNicknamesOf("999999"), std::vector<std::string_view>{"幽灵"});
    EXPECT_TRUE(lexicon->declaredNicknamesOf("000001").empty());

    const auto all = built(doc());
    EXPECT_EQ(codes(all->nicknameEntries(u"腾讯")), Codes{"00700"});
    EXPECT_FALSE(
        all->isStrongNickname(u"腾讯", std::vector<const StockEntry*>{all->entry("00700")}));
    EXPECT_TRUE(
        all->isStrongNickname(u"鹅厂", std::vector<const StockEntry*>{all->entry("00700")}));
    EXPECT_EQ(all->maxNicknameLength(), 2u);

    // The walk finds at each length what the look-ups find.
    std::vector<StockLexicon::NameKey> keys;
    all->nameKeys(u"茅台酒鹅厂", 10, keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].length, 2u);
    EXPECT_EQ(codes(keys[0].nicknames), Codes{"600519"});
    EXPECT_TRUE(keys[0].names.empty());
    EXPECT_TRUE(keys[0].strong);
    EXPECT_EQ(keys[1].length, 3u);
    EXPECT_EQ(codes(keys[1].names), codes(all->entries(u"茅台酒")));
    EXPECT_TRUE(keys[1].nicknames.empty());
    all->nameKeys(u"茅台酒鹅厂", 2, keys);
    EXPECT_EQ(keys.size(), 1u);

    const auto noNicknames = built(doc(), options(true, {}, false));
    EXPECT_EQ(noNicknames->nicknameKeyCount(), 0u);
    EXPECT_TRUE(noNicknames->declaredNicknames().empty());
}

// Codes that share their first eight bytes, or of which one begins another, keep apart, and
// the rows of one code keep the document's order.
TEST(StockLexicon, DeclaredNicknamesAreFoundByTheirWholeCode) {
    const StockLexicon lexicon({}, "v", {},
                               {{"甲", "ABCDEFGHJ"},
                                {"乙", "ABCDEFGH"},
                                {"丙", "中国A"},
                                {"丁", "ABCDEFGHJ"},
                                {"戊", "ABCDEFGH"},
                                {"己", "ABCDEFGHI"},
                                {"庚", "ABC"}},
                               {});
    using Aliases = std::vector<std::string_view>;
    EXPECT_EQ(lexicon.declaredNicknamesOf("ABCDEFGHJ"), (Aliases{"甲", "丁"}));
    EXPECT_EQ(lexicon.declaredNicknamesOf("ABCDEFGH"), (Aliases{"乙", "戊"}));
    EXPECT_EQ(lexicon.declaredNicknamesOf("ABCDEFGHI"), Aliases{"己"});
    EXPECT_EQ(lexicon.declaredNicknamesOf("ABC"), Aliases{"庚"});
    EXPECT_EQ(lexicon.declaredNicknamesOf("中国A"), Aliases{"丙"});
    EXPECT_TRUE(lexicon.declaredNicknamesOf("ABCDEFG").empty());
}

TEST(StockLexicon, KeyPlacesLetThroughEveryPlaceWhereAKeyBegins) {
    const auto lexicon =
        built(document({item("600519", "贵州茅台", "SH", "a"), item("000100", "TCL科技", "SZ", "a"),
                        item("00700", "腾讯控股", "HK", "hk")},
                       {{"鹅厂", "00700", std::nullopt}}));
    // Keys at 0 (鹅厂), 3 (贵州茅台), 10 (tcl科技, lower-cased) and at the very end (腾讯控股).
    const std::u16string text = u"鹅厂和贵州茅台，还有tcl科技与腾讯控股";
    std::vector<std::uint32_t> places(text.size(), 0);
    const std::size_t count = lexicon->keyPlaces(text, places.data());
    ASSERT_LE(count, text.size() - 1); // the last unit begins no pair
    places.resize(count);
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
    for (std::uint32_t begins : {0u, 3u, 10u, 16u}) {
        EXPECT_TRUE(std::binary_search(places.begin(), places.end(), begins)) << begins;
    }

    // A key of two units is let through whatever follows it, even nothing.
    for (const std::u16string_view ending : {u"买入鹅厂", u"买入鹅厂股票"}) {
        places.assign(ending.size(), 0);
        places.resize(lexicon->keyPlaces(ending, places.data()));
        EXPECT_TRUE(std::binary_search(places.begin(), places.end(), 2u)) << ending.size();
    }

    // A text shorter than any key has no place, nor does any text in the empty lexicon.
    EXPECT_EQ(lexicon->keyPlaces(u"鹅", places.data()), 0u);
    places.assign(text.size(), 0);
    EXPECT_EQ(StockLexicon::empty()->keyPlaces(text, places.data()), 0u);
}

// The widest form, which takes 16 places a step and masks the last, finds what the baseline
// finds at every length of a text, keys ending at its very end and the pairs of keys followed by
// other units included, and writes nothing past one place per unit.
TEST(StockLexicon, KeyPlacesAreTheSameInEveryForm) {
    const auto lexicon =
        built(document({item("600519", "贵州茅台", "SH", "a"), item("000100", "TCL科技", "SZ", "a"),
                        item("00700", "腾讯控股", "HK", "hk")},
                       {{"鹅厂", "00700", std::nullopt}}));
    const std::u16string text =
        u"鹅厂和贵州茅台，还有tcl科技与腾讯控股鹅厂贵州茅台tcl科技"
        u"今天鹅厂涨了腾讯控股跌了，贵州省的贵州茅台与tcl股份、tcl科技持平腾讯音乐鹅厂";
    static constexpr std::uint32_t kUntouched = 0xFFFFFFFF;
    const auto placesOf = [&](std::u16string_view part, bool wide) {
        WideVectors::setEnabled(wide);
        std::vector<std::uint32_t> places(part.size() + 16, kUntouched);
        const std::size_t count = lexicon->keyPlaces(part, places.data());
        EXPECT_TRUE(std::all_of(places.begin() + static_cast<std::ptrdiff_t>(part.size()),
                                places.end(), [](std::uint32_t p) { return p == kUntouched; }))
            << part.size();
        places.resize(count);
        return places;
    };
    const bool wide = WideVectors::enabled();
    for (std::size_t length = 0; length <= text.size(); ++length) {
        const std::u16string_view part = std::u16string_view(text).substr(0, length);
        EXPECT_EQ(placesOf(part, wide), placesOf(part, false)) << length;
    }
    WideVectors::setEnabled(wide);
}

TEST(StockLexicon, TheEmptyLexiconHasNothing) {
    const auto& lexicon = StockLexicon::empty();
    EXPECT_EQ(lexicon, StockLexicon::empty());
    EXPECT_EQ(lexicon->version(), "empty");
    EXPECT_EQ(lexicon->totalEntryCount(), 0u);
    EXPECT_EQ(lexicon->enabledEntryCount(), 0u);
    EXPECT_EQ(lexicon->nicknameKeyCount(), 0u);
    EXPECT_EQ(lexicon->maxNameLength(), 0u);
    EXPECT_EQ(lexicon->allMaxNameLength(), 0u);
    EXPECT_EQ(lexicon->maxNicknameLength(), 0u);
    EXPECT_TRUE(lexicon->entries(u"贵州茅台").empty());
}
