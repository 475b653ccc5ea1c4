#include "recognition/RecognitionWordTables.h"
#include "recognition/Utf16.h"

#include <set>

#include <gtest/gtest.h>

using namespace nerevo;

TEST(WordTables, ListsHaveTheirWrittenSizesAndEnds) {
    using namespace GeneratedRecognitionTables;
    EXPECT_EQ(stockContextWords().size(), 63u);
    EXPECT_EQ(stockContextWords().front(), u"股价");
    EXPECT_EQ(stockContextWords().back(), u"shares");
    EXPECT_EQ(riskyNameContextWords().size(), 65u);
    EXPECT_EQ(riskyNameContextWords().back(), u"复盘");
    EXPECT_EQ(sectorWords().size(), 7u);
    EXPECT_EQ(StopWords::words().size(), 55u);
    EXPECT_EQ(StopWords::words().back(), u"价值股");
    EXPECT_EQ(AcronymBlocklist::entries().size(), 286u);
    EXPECT_EQ(
        std::set(AcronymBlocklist::entries().begin(), AcronymBlocklist::entries().end()).size(),
        284u);
    EXPECT_EQ(UsCodeBlocklist::entries().size(), 6u);
    EXPECT_EQ(FundCompanyNames::names().size(), 51u);
    EXPECT_EQ(FundCompanyNames::names().back(), u"金鹰");
    EXPECT_EQ(FundCompanyNames::maxLength(), 6u);
    EXPECT_EQ(RiskyNameTable::namesNeedingContext().size(), 41u);
    EXPECT_EQ(RiskyNameTable::foreignInstitutions().size(), 4u);
    EXPECT_EQ(extraTraditionalPairs.size(), 246u);
}

TEST(WordTables, CodePrefixTable) {
    const auto rows = GeneratedRecognitionTables::codePrefixes();
    ASSERT_EQ(rows.size(), 40u);
    // No prefix begins another, so the search order can never change a result.
    for (const CodePrefix& a : rows) {
        for (const CodePrefix& b : rows) {
            if (&a != &b) {
                EXPECT_FALSE(b.prefix.starts_with(a.prefix)) << utf16::toUtf8(a.prefix);
            }
        }
    }
    const struct {
        std::u16string_view code;
        std::optional<QuoteMarket> market;
        std::optional<SecurityKind> kind;
    } cases[] = {
        {u"600519", QuoteMarket::sh, SecurityKind::a},
        {u"689009", QuoteMarket::sh, SecurityKind::a},
        {u"302132", QuoteMarket::sz, SecurityKind::a},
        {u"830799", QuoteMarket::bj, SecurityKind::a},
        {u"900901", QuoteMarket::sh, SecurityKind::b},
        {u"201872", QuoteMarket::sz, SecurityKind::b},
        {u"118000", QuoteMarket::sh, SecurityKind::bond},
        {u"128136", QuoteMarket::sz, SecurityKind::bond},
        {u"588000", QuoteMarket::sh, SecurityKind::fund},
        {u"180101", QuoteMarket::sz, SecurityKind::fund},
        {u"390001", std::nullopt, std::nullopt},
        {u"700001", std::nullopt, std::nullopt},
        {u"400001", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const CodePrefix* row = GeneratedRecognitionTables::codePrefixFor(c.code);
        EXPECT_EQ(row ? std::optional(row->market) : std::nullopt, c.market)
            << utf16::toUtf8(c.code);
        EXPECT_EQ(row ? std::optional(row->kind) : std::nullopt, c.kind) << utf16::toUtf8(c.code);
    }
    // Every way a code can begin, and codes of two digits: the first row in search order.
    for (int head = 0; head < 1000; ++head) {
        const std::string digits = std::to_string(1000 + head).substr(1);
        for (const std::u16string& code :
             {utf16::fromUtf8(digits + "001"), utf16::fromUtf8(digits.substr(0, 2))}) {
            const CodePrefix* first = nullptr;
            for (const CodePrefix& row : rows) {
                if (!first && code.starts_with(row.prefix)) {
                    first = &row;
                }
            }
            EXPECT_EQ(GeneratedRecognitionTables::codePrefixFor(code), first)
                << utf16::toUtf8(code);
        }
    }
}

TEST(WordTables, Membership) {
    EXPECT_TRUE(AcronymBlocklist::contains(u"pe"));
    EXPECT_TRUE(AcronymBlocklist::contains(u"Pe"));
    EXPECT_TRUE(AcronymBlocklist::contains(u"PE"));
    EXPECT_TRUE(AcronymBlocklist::contains(u"sop"));
    EXPECT_FALSE(AcronymBlocklist::contains(u"AAPL"));
    EXPECT_FALSE(AcronymBlocklist::contains(u""));
    EXPECT_TRUE(UsCodeBlocklist::contains(u"byd"));
    EXPECT_TRUE(UsCodeBlocklist::contains(u"Ss"));
    EXPECT_FALSE(UsCodeBlocklist::contains(u"US"));
    EXPECT_FALSE(UsCodeBlocklist::contains(u""));

    EXPECT_TRUE(StopWords::contains(u"沪深300"));
    EXPECT_FALSE(StopWords::contains(u"沪深300ETF"));
    EXPECT_FALSE(StopWords::contains(u""));
    EXPECT_TRUE(StopWords::contains(u"A股"));
    EXPECT_FALSE(StopWords::contains(u"a股")); // exact

    EXPECT_TRUE(RiskyNameTable::needsContext(u"苹果"));
    EXPECT_TRUE(RiskyNameTable::needsContext(u"摩根大通"));
    EXPECT_FALSE(RiskyNameTable::needsContext(u""));
    EXPECT_TRUE(RiskyNameTable::isForeignInstitution(u"摩根大通"));
    EXPECT_FALSE(RiskyNameTable::isForeignInstitution(u"摩根"));
    EXPECT_FALSE(RiskyNameTable::isForeignInstitution(u"苹果"));
}

TEST(WordTables, FundManagerNextToAPosition) {
    using FundCompanyNames::nameAfter;
    using FundCompanyNames::nameBefore;
    EXPECT_EQ(nameBefore(u"华夏沪深300ETF", 2), u"华夏");
    EXPECT_EQ(nameBefore(u"易方达沪深300ETF", 3), u"易方达"); // longest first, not 方达
    EXPECT_EQ(nameBefore(u"易方达沪深300ETF", 1), std::nullopt);
    EXPECT_EQ(nameBefore(u"华夏沪深300ETF", 0), std::nullopt);
    EXPECT_EQ(nameBefore(u"华夏", 99), std::nullopt);
    EXPECT_EQ(nameBefore(u"国海富兰克林沪深300", 6), u"国海富兰克林");
    EXPECT_EQ(nameAfter(u"沪深300ETF华泰柏瑞", 8), u"华泰柏瑞");
    EXPECT_EQ(nameAfter(u"沪深300ETF华夏", 8), u"华夏");
    EXPECT_EQ(nameAfter(u"沪深300ETF华", 8), std::nullopt);
    EXPECT_EQ(nameAfter(u"沪深300ETF", 8), std::nullopt);
    EXPECT_EQ(nameAfter(u"沪深300ETF", 99), std::nullopt);
    // 摩根 is a manager; 摩根大通 is a foreign institution, not a longer manager name.
    EXPECT_EQ(nameAfter(u"x摩根大通", 1), u"摩根");
}

TEST(WordTables, IndexCodesAreShanghaiIndexesThatShareShenzhenStockCodes) {
    // The recogniser looks only at codes beginning 000, where the two collide.
    ASSERT_GE(IndexCodes::rows().size(), 6u);
    for (const IndexCode& row : IndexCodes::rows()) {
        EXPECT_EQ(row.code.size(), 6u);
        EXPECT_TRUE(row.code.starts_with(u"000")) << utf16::toUtf8(row.code);
        EXPECT_FALSE(row.names.empty());
        EXPECT_EQ(IndexCodes::find(row.code), &row);
    }
    EXPECT_EQ(IndexCodes::find(u"600519"), nullptr);
    EXPECT_TRUE(CurrencyCodes::contains(u"HKD"));
    EXPECT_FALSE(CurrencyCodes::contains(u"hkd"));
}
