#include "CardFixtures.h"
#include "card/base/ResultCardLabels.h"

#include <vector>

#include <gtest/gtest.h>

using namespace nerevo;
using nerevo::test::hit;
using nerevo::test::prelisting;
namespace L = nerevo::ResultCardLabels;

TEST(ResultCardLabelsTest, CodeLineAddsSubscriptionAndListingOnlyForPrelistingEntries) {
    struct Case {
        StockHit hit;
        const char* line;
    };
    StockHit listedWithCodes = hit("600519", "贵州茅台");
    listedWithCodes.entry = StockEntry("600519", "贵州茅台", QuoteMarket::sh, SecurityKind::a, {},
                                       {}, {}, false, "730519");
    const std::vector<Case> cases{
        {hit("600519", "贵州茅台"), "600519.SH"},
        {hit("00700", "腾讯控股", QuoteMarket::hk, SecurityKind::hk), "00700.HK"},
        {hit("AAPL", "苹果", QuoteMarket::us, SecurityKind::us), "AAPL.US"},
        {hit("123456", "无名", QuoteMarket::unknown), "123456.UNKNOWN"},
        {listedWithCodes, "600519.SH"},
        {prelisting("688999", "新股", "787999", "2025-07-01"),
         "688999.SH　·　申购 787999　·　上市 2025-07-01"},
        {prelisting("688999", "新股", std::nullopt, "2025-07-01"), "688999.SH　·　上市 2025-07-01"},
        {prelisting("688999", "新股", "", ""), "688999.SH"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(L::codeLine(c.hit), c.line);
    }
}

TEST(ResultCardLabelsTest, DetailListsItsPartsInOrder) {
    StockHit fund =
        hit("510300", "沪深300ETF", QuoteMarket::sh, SecurityKind::fund, MatchKind::alias);
    fund.entry =
        StockEntry("510300", "沪深300ETF", QuoteMarket::sh, SecurityKind::fund, {}, {}, "passive");
    StockHit connect =
        hit("00700", "腾讯控股", QuoteMarket::hk, SecurityKind::hk, MatchKind::pinyin);
    connect.entry = StockEntry("00700", "腾讯控股", QuoteMarket::hk, SecurityKind::hk, {}, {}, {},
                               false, {}, {}, {"沪港通"});
    StockHit fresh = prelisting("688999", "新股");
    fresh.matchKind = MatchKind::code;
    EXPECT_EQ(L::detail(hit("600519", "贵州茅台")), "A 股 · 名称");
    EXPECT_EQ(L::detail(fund), "ETF · 被动ETF · 别名");
    EXPECT_EQ(L::detail(connect), "港股 · 港股通 · 拼音");
    EXPECT_EQ(L::detail(fresh), "新股未上市 · A 股 · 代码");
}

TEST(ResultCardLabelsTest, FooterHintByKeyboardAndCount) {
    const std::vector<StockHit> one{hit("600519", "贵州茅台")};
    const std::vector<StockHit> two{hit("600519", "贵州茅台"), hit("000858", "五粮液")};
    const std::vector<StockHit> unlisted{prelisting("688999", "新股"),
                                         prelisting("688998", "新股二")};
    const std::vector<StockHit> mixed{prelisting("688999", "新股"), hit("600519", "贵州茅台")};
    struct Case {
        const std::vector<StockHit>* hits;
        int count;
        bool keyboard;
        const char* hint;
    };
    const std::vector<StockHit> none;
    for (const Case& c : std::vector<Case>{
             {&one, 1, true, "单击或回车跳转 同花顺"},
             {&two, 2, true, "单击或按数字键跳转 同花顺"},
             {&one, 1, false, "点击跳转 同花顺"},
             {&two, 2, false, "点击任意一项跳转 同花顺"},
             {&none, 0, true, "单击或按数字键跳转 同花顺"},
             {&unlisted, 2, true, "新股未上市，暂不可跳转"},
             {&unlisted, 30, false, "新股未上市，暂不可跳转"},
             {&mixed, 2, false, "点击任意一项跳转 同花顺"},
         }) {
        EXPECT_EQ(L::footerHint(*c.hits, c.count, c.keyboard, "同花顺"), c.hint);
    }
}

TEST(ResultCardLabelsTest, StatusHeaderAndRangeLines) {
    EXPECT_EQ(L::prelistingStatus(std::nullopt), "暂不可跳转（行情页还没有这只票）");
    EXPECT_EQ(L::prelistingStatus(std::string()), "暂不可跳转（行情页还没有这只票）");
    EXPECT_EQ(L::prelistingStatus(std::string("787999")),
              "暂不可跳转（行情页还没有这只票）　·　申购代码 787999");
    EXPECT_EQ(L::header(25), "识别到 25 个标的");
    EXPECT_EQ(L::pageRangeHeader(10, 20), "11–20 只");
    EXPECT_EQ(L::pageLine(1, 3), "2 / 3");
    EXPECT_EQ(L::scrollRangeLine(7, 17, 25), "8–17 / 25");
}
