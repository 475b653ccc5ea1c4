/*
 * Pins the text forms and defaults of the stock model: the raw strings its enums convert to and
 * from, their display labels, and the recognizer options. Two ways of reading a kind are held
 * apart: the raw reader demands exact spelling, while the lexicon reader trims, ignores case and
 * takes synonyms. Both answer nullopt for text they do not know instead of falling back to some
 * kind. The tests build their own values and can run in any order.
 */
#include "recognition/StockModel.h"

#include <gtest/gtest.h>

using namespace nerevo;

TEST(StockModel, RawValuesRoundTripExactly) {
    for (SecurityKind kind : kAllSecurityKinds) {
        EXPECT_EQ(securityKindFromRaw(toRaw(kind)), kind);
    }
    for (QuoteSite site : kAllQuoteSites) {
        EXPECT_EQ(quoteSiteFromRaw(toRaw(site)), site);
    }
    // Listed by hand, so a new market is not covered until it is added here. The unknown market
    // has a raw string too, and reading it back gives the enumerator, not nullopt.
    for (auto market : {QuoteMarket::unknown, QuoteMarket::sh, QuoteMarket::sz, QuoteMarket::bj,
                        QuoteMarket::hk, QuoteMarket::us}) {
        EXPECT_EQ(quoteMarketFromRaw(toRaw(market)), market);
    }
    for (auto kind : {MatchKind::code, MatchKind::name, MatchKind::alias, MatchKind::pinyin}) {
        EXPECT_EQ(matchKindFromRaw(toRaw(kind)), kind);
    }
    // Case-sensitive and without synonyms.
    EXPECT_EQ(securityKindFromRaw("A"), std::nullopt);
    // The raw spelling is "fund"; only the lexicon reader takes "etf" for it.
    EXPECT_EQ(securityKindFromRaw("etf"), std::nullopt);
    EXPECT_EQ(quoteMarketFromRaw("SH"), std::nullopt);
    EXPECT_EQ(quoteSiteFromRaw("Xueqiu"), std::nullopt);
    EXPECT_EQ(matchKindFromRaw("Code"), std::nullopt);
    EXPECT_EQ(matchKindFromRaw(""), std::nullopt);
}

TEST(StockModel, ListsAndLabels) {
    std::string kinds;
    for (SecurityKind kind : kAllSecurityKinds) {
        kinds += std::string(toRaw(kind)) + " ";
    }
    EXPECT_EQ(kinds, "a b fund bond hk us ");
    std::string priority;
    for (SecurityKind kind : RecognizerOptions::defaultOptions().kindPriority) {
        priority += std::string(toRaw(kind)) + " ";
    }
    // Unlike the list order above, the default priority puts fund and bond ahead of b.
    EXPECT_EQ(priority, "a fund bond b hk us ");

    EXPECT_EQ(displayName(SecurityKind::a), "A 股");
    EXPECT_EQ(displayName(SecurityKind::fund), "ETF / 场内基金");
    EXPECT_EQ(shortName(SecurityKind::fund), "ETF");
    EXPECT_EQ(shortName(SecurityKind::b), "B 股");
    EXPECT_EQ(shortName(SecurityKind::bond), "可转债");
    EXPECT_EQ(displayName(SecurityKind::hk), "港股");
    EXPECT_EQ(displayName(SecurityKind::us), "美股");
    EXPECT_EQ(displayName(QuoteSite::xueqiu), "雪球");
    EXPECT_EQ(displayName(QuoteSite::tencent), "腾讯自选股");
    // The order of the enumerators is part of the contract, so rearranging them can fail here.
    EXPECT_LT(MatchKind::code, MatchKind::name);
    EXPECT_LT(MatchKind::alias, MatchKind::pinyin);
}

TEST(StockModel, LexiconKindIsReadLeniently) {
    const std::pair<std::optional<std::string_view>, std::optional<SecurityKind>> cases[] = {
        {" ETF", SecurityKind::fund},  {"ETF ", SecurityKind::fund},
        {"Etf", SecurityKind::fund},   {"\tfund\u3000", SecurityKind::fund},
        {"CB", SecurityKind::bond},    {"HongKong", SecurityKind::hk},
        {"AShare", SecurityKind::a},   {"bshare", SecurityKind::b},
        {"usstock", SecurityKind::us}, {"a-share", std::nullopt},
        {"stock", std::nullopt},       {"", std::nullopt},
        {"  ", std::nullopt},          {"etf\n", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(securityKindFromLexiconKind(text), expected) << text.value_or("(none)");
    }
}

TEST(StockModel, EntryLabels) {
    StockEntry fund{"510300", "沪深300ETF", QuoteMarket::sh, SecurityKind::fund};
    fund.etfType = "active";
    EXPECT_EQ(fund.etfTypeLabel(), "主动ETF");
    fund.etfType = "passive";
    EXPECT_EQ(fund.etfTypeLabel(), "被动ETF");
    // The type is matched case-sensitively, unlike a lexicon kind.
    fund.etfType = "Active";
    EXPECT_EQ(fund.etfTypeLabel(), std::nullopt);
    fund.etfType.reset();
    EXPECT_EQ(fund.etfTypeLabel(), std::nullopt);

    StockEntry share{"600519", "贵州茅台", QuoteMarket::sh, SecurityKind::a};
    // A known type alone gives no label: the entry must also be a fund.
    share.etfType = "active";
    EXPECT_EQ(share.etfTypeLabel(), std::nullopt);

    StockEntry hk{"00700", "腾讯控股", QuoteMarket::hk, SecurityKind::hk};
    EXPECT_EQ(hk.connectLabel(), std::nullopt);
    hk.connect = {""};
    EXPECT_EQ(hk.connectLabel(), "港股通");
    StockEntry us{"AAPL", "苹果", QuoteMarket::us, SecurityKind::us};
    // Likewise, a filled connect gives a US listing no label.
    us.connect = {"sh"};
    EXPECT_EQ(us.connectLabel(), std::nullopt);
}

TEST(StockModel, OptionsDefaultsAndAllows) {
    const RecognizerOptions& defaults = RecognizerOptions::defaultOptions();
    EXPECT_TRUE(defaults.enablePinyin);
    EXPECT_TRUE(defaults.enableNameMatch);
    EXPECT_EQ(defaults.minNameLength, 2);
    EXPECT_EQ(defaults.shortSelectionMaxLength, 16);
    EXPECT_EQ(defaults.weakMatchMaxTextLength, 40);
    EXPECT_TRUE(defaults.enabledKinds.empty());
    EXPECT_FALSE(defaults.allowUnknownCodes);
    EXPECT_TRUE(defaults.dedupeListingsByCode);
    EXPECT_EQ(defaults, RecognizerOptions{});
    // Repeated calls return the same object, not equal copies.
    EXPECT_EQ(&defaults, &RecognizerOptions::defaultOptions());

    // An empty enabledKinds means no filter; listing one kind shuts out those not listed.
    for (SecurityKind kind : kAllSecurityKinds) {
        EXPECT_TRUE(defaults.allows(kind));
    }
    RecognizerOptions onlyA = defaults;
    onlyA.enabledKinds = {SecurityKind::a};
    EXPECT_TRUE(onlyA.allows(SecurityKind::a));
    EXPECT_FALSE(onlyA.allows(SecurityKind::us));
}
