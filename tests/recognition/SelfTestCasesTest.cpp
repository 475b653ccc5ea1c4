// The market and scanner cases of the built-in recognition self-test, run against the code
// rules and the scanner directly.

#include "recognition/CodeScan.h"
#include "recognition/StockCodeRules.h"
#include "recognition/TextNormalizer.h"

#include <gtest/gtest.h>

using namespace nerevo;

TEST(SelfTestCases, Markets) {
    using enum QuoteMarket;
    const std::pair<std::string_view, std::optional<QuoteMarket>> cases[] = {
        {"600519", sh},
        {"601668", sh},
        {"688981", sh},
        {"000001", sz},
        {"002594", sz},
        {"301029", sz},
        {"430047", bj},
        {"830799", bj},
        {"920096", bj},
        {"510300", sh},
        {"159915", sz},
        {"113050", sh},
        {"123456", sz},
        {"700001", std::nullopt},
        {"999999", std::nullopt},
        {"60051", std::nullopt},
        {"6005199", std::nullopt},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(StockCodeRules::market(code), expected) << code;
    }
}

TEST(SelfTestCases, QuantityContextIsNoCode) {
    EXPECT_TRUE(CodeScan::scan(TextNormalizer::normalize(u"第600519页"), false).empty());
}
