#include "recognition/StockCodeRules.h"

#include <gtest/gtest.h>

using namespace nerevo;

TEST(StockCodeRules, Normalize) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" sh600519 ", "600519"},
        {"600519.SH", "600519"},
        {"600519.SS", "600519"},
        {"600519.ss", "600519"},
        {"sz000001", "000001"},
        {"bj830799", "830799"},
        {"hk00700", "00700"},
        {"00700.hk", "00700"},
        {"aapl", "AAPL"},
        {"AAPL.US", "AAPL"},
        {"\u3000600519\n", "600519"},
        // The prefix stays when its rest is not all numeric; only the suffix goes.
        {"SH600519.SH", "SH600519"},
        {"SH", "SH"},
        {"SHA", "SHA"},
        // Numerals of any script count for removing a prefix.
        {"SH６００５１９", "６００５１９"},
        {".SH", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(StockCodeRules::normalize(code), expected) << code;
    }
}

TEST(StockCodeRules, Market) {
    using enum QuoteMarket;
    const std::pair<std::string_view, std::optional<QuoteMarket>> cases[] = {
        {" sh600519 ", sh},
        {"600519.SH", sh},
        {"600519.SS", sh},
        {"sz000001", sz},
        {"hk00700", hk},
        {"00700.hk", hk},
        {"aapl", us},
        {"AAPL.US", us},
        {"SH600519.SH", sh},
        {"SH", us},
        {"0700", std::nullopt},
        {"00700", hk},
        {"80737", hk},
        {"10700", std::nullopt},
        {"830799", bj},
        {"430047", bj},
        {"920096", bj},
        {"900901", sh},
        {"390001", std::nullopt},
        {"A", std::nullopt},
        {"ABCDEF", std::nullopt},
        {"BRK.B", std::nullopt},
        {"BRK-B", std::nullopt},
        {"GOOGL", us},
        {"AB1", std::nullopt},
        // Only ASCII digits make a code: full-width, Arabic-Indic and Chinese numerals do not.
        {"６００５１９", std::nullopt},
        {"600五一九", std::nullopt},
        {"\u0666\u0660\u0660\u0665\u0661\u0669", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(StockCodeRules::market(code), expected) << code;
    }
}

TEST(StockCodeRules, QuotePages) {
    const struct {
        std::string_view code;
        QuoteSite site;
        std::string_view url;
    } cases[] = {
        {"600519", QuoteSite::xueqiu, "https://xueqiu.com/S/SH600519"},
        {"600519", QuoteSite::tencent, "https://gu.qq.com/sh600519/gp"},
        {"sz000001", QuoteSite::xueqiu, "https://xueqiu.com/S/SZ000001"},
        {"000001.SZ", QuoteSite::tencent, "https://gu.qq.com/sz000001/gp"},
        {"00700", QuoteSite::xueqiu, "https://xueqiu.com/S/00700"},
        {"00700", QuoteSite::tencent, "https://gu.qq.com/hk00700/gp"},
        {"AAPL", QuoteSite::xueqiu, "https://xueqiu.com/S/AAPL"},
        {"aapl", QuoteSite::tencent, "https://gu.qq.com/usAAPL/"},
        {"830799", QuoteSite::xueqiu, "https://xueqiu.com/S/BJ830799"},
        // The address carries the code the market was decided on, not the half-normalised one.
        {"SH600519.SH", QuoteSite::xueqiu, "https://xueqiu.com/S/SH600519"},
        {"HK00700.HK", QuoteSite::tencent, "https://gu.qq.com/hk00700/gp"},
    };
    for (const auto& c : cases) {
        const QuoteURLResult result = StockCodeRules::quoteURL(c.code, c.site);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.code;
        EXPECT_EQ(std::get<std::string>(result), c.url);
    }
}

TEST(StockCodeRules, QuotePageFailures) {
    EXPECT_EQ(StockCodeRules::quoteURL("bj830799", QuoteSite::tencent),
              QuoteURLResult(QuoteError{
                  "腾讯自选股的网页版没有北交所（830799 会是一张空白页），请改用雪球。"}));
    // The invalid-code message quotes the text as passed in, spaces included.
    EXPECT_EQ(StockCodeRules::quoteURL(" x1 ", QuoteSite::xueqiu),
              QuoteURLResult(QuoteError{"“ x1 ”不是合法的证券代码，没法拼出行情页地址。"}));
    EXPECT_EQ(StockCodeRules::quoteURL("", QuoteSite::tencent),
              QuoteURLResult(QuoteError{"“”不是合法的证券代码，没法拼出行情页地址。"}));
}
