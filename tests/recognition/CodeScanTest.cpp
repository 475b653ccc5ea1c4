/*
 * Checks how CodeScan finds security codes in free text: which runs of digits or letters count as
 * a code, which market and kind each one gets, and where the match starts. The first three tests
 * send whole texts through scan by way of described, which flattens the matches into one string,
 * so a single row checks their number, order, normalised code and position together. The later
 * tests call the smaller functions of CodeScan directly. No test keeps state for another, so they
 * can run in any order.
 */
#include "recognition/CodeScan.h"

#include "recognition/Utf16.h"

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

// "code/market/kind@position" for every match, joined by spaces.
std::string described(std::u16string_view text, bool excludeUSTickers = false) {
    std::string out;
    for (const CodeMatch& m : CodeScan::scan(text, excludeUSTickers)) {
        // The separator goes only between matches, so a text without a match gives an empty
        // string. The tables below rely on this: an expected "" means that nothing was found.
        if (!out.empty()) {
            out += " ";
        }
        out += m.code + "/" + std::string(toRaw(m.market)) + "/" + std::string(toRaw(m.kind)) +
               "@" + std::to_string(m.position);
    }
    return out;
}

} // namespace

// A bare code needs exactly six digits and a known prefix: 600519 gives sh and 300750 gives sz,
// while 60051, 1234567 and 700001 give nothing. With a tag in front, the position is that of the
// tag, so "SH600519" starts at 0. The neighbours count too: 第 before the digits or 页 after them
// rejects the run, even across a space, but 元 does not. In "第一600519" another character stands
// between, so the code is found at 2.
TEST(CodeScan, DigitCodes) {
    const std::pair<std::u16string_view, std::string_view> cases[] = {
        {u"贵州茅台600519", "600519/sh/a@4"},
        {u"SH600519", "600519/sh/a@0"},
        {u"sh 600519", "600519/sh/a@0"},
        {u"600519.SS", "600519/sh/a@0"},
        {u"600519 . sh", "600519/sh/a@0"},
        {u"000001.SZ", "000001/sz/a@0"},
        {u"SZ600519", "600519/sz/a@0"}, // the tag wins over the prefix table
        {u"300750", "300750/sz/a@0"},
        {u"002594", "002594/sz/a@0"},
        {u"920096", "920096/bj/a@0"},
        {u"430047", "430047/bj/a@0"},
        {u"830799", "830799/bj/a@0"},
        {u"900901", "900901/sh/b@0"},
        {u"200011", "200011/sz/b@0"},
        {u"201872", "201872/sz/b@0"},
        {u"510300", "510300/sh/fund@0"},
        {u"159915", "159915/sz/fund@0"},
        {u"113050", "113050/sh/bond@0"},
        {u"123456", "123456/sz/bond@0"},
        {u"1234567", ""},
        {u"6005199", ""},
        {u"60051", ""},
        {u"700001", ""},
        {u"2026年9月11日", ""},
        {u"第600519", ""},
        {u"第 600519", ""},
        {u"第600519页", ""},
        {u"600519页", ""},
        {u"600519元", "600519/sh/a@0"},
        {u"第一600519", "600519/sh/a@2"},
        {u"600519 600519", "600519/sh/a@0 600519/sh/a@7"},
        {u"300750 002594", "300750/sz/a@0 002594/sz/a@7"},
        {u"", ""},
    };
    // The text is turned into UTF-8 for the failure message, since each row holds UTF-16, which
    // the stream of the assertion does not print as text.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(described(text), expected) << utf16::toUtf8(text);
    }
}

// Short codes need an HK tag and are padded with zeros to five digits: "hk5" becomes 00005 and
// both "HK700" and "700.HK" become 00700. Five digits such as 80737 pass without a tag, but 12345
// is refused even with one. In "00700.HK HK388" the first code and its suffix take units 0 to 7
// and the space is unit 8, so the second match starts at 9, at its own tag.
TEST(CodeScan, HongKongCodes) {
    const std::pair<std::u16string_view, std::string_view> cases[] = {
        {u"HK00700", "00700/hk/hk@0"},
        {u"00700.HK", "00700/hk/hk@0"}, // one match: the short suffix rule refuses five digits
        {u"hk 00700", "00700/hk/hk@0"},
        {u"HK.00700", "00700/hk/hk@0"},
        {u"00700", "00700/hk/hk@0"},
        {u"80737", "80737/hk/hk@0"},
        {u"HK700", "00700/hk/hk@0"},
        {u"700.HK", "00700/hk/hk@0"},
        {u"hk5", "00005/hk/hk@0"},
        {u"HK12345", ""},
        {u"12345.HK", ""},
        {u"700.HKX", ""},
        {u"腾讯 0700.HK 股价", "00700/hk/hk@3"},
        // A tag that closes a code is not the prefix of the price after it; a number with a
        // decimal part is no short code.
        {u"00700.HK 388", "00700/hk/hk@0"},
        {u"700.HK 388", "00700/hk/hk@0"},
        {u"00700.HK HK388", "00700/hk/hk@0 00388/hk/hk@9"},
        {u"HK 62.3", ""},
        {u"HK62", "00062/hk/hk@0"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(described(text), expected) << utf16::toUtf8(text);
    }
}

// Only upper-case words can be tickers, and some of those are still refused: PE, ETF, HK and BYD
// are listed here as words that must not match. GOOGLE, with six letters, gives nothing either. A
// joiner with a letter or digit on its far side spoils the ticker, as in "A-NVDA", while a loose
// one does not: "-NVDA" matches at 1, after the hyphen.
TEST(CodeScan, Tickers) {
    const std::pair<std::u16string_view, std::string_view> cases[] = {
        {u"AAPL", "AAPL/us/us@0"},
        {u"AAPL.US", "AAPL/us/us@0"},
        {u"TSLA", "TSLA/us/us@0"},
        {u"买 NVDA 和 TSLA", "NVDA/us/us@2 TSLA/us/us@9"},
        {u"aapl", ""},
        {u"PE", ""},
        {u"ETF", ""},
        {u"HK", ""},
        {u"BYD", ""},
        {u"NVDA-XYZ", ""},
        {u"1/NVDA", ""},
        {u"NVDA_1", ""},
        {u"NVDA-", "NVDA/us/us@0"},
        {u"A-NVDA", ""},
        {u"-NVDA", "NVDA/us/us@1"},
        {u"GOOGLE", ""},
        {u"X.NVDA", ""},
        {u"Nvda", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(described(text), expected) << utf16::toUtf8(text);
    }
    // The second argument drops tickers from the result but leaves positions as they were: AAPL
    // and the space still take units 0 to 4, so the code stays at 5.
    EXPECT_EQ(described(u"AAPL 600519", true), "600519/sh/a@5");
}

TEST(CodeScan, OrderAndMatchedText) {
    // Digit codes, Hong Kong codes and tickers interleave by position.
    EXPECT_EQ(described(u"TSLA 00700 600519"), "TSLA/us/us@0 00700/hk/hk@5 600519/sh/a@11");
    // matchedText keeps the source spelling from the first tag to the last, with its spaces and
    // mixed case, although the code itself is normalised. It starts at 2, after 看 and a space.
    const std::vector<CodeMatch> matches = CodeScan::scan(u"看 sh 600519 . SH 吧", false);
    // ASSERT rather than EXPECT, because the next lines index the vector and must not run when it
    // is empty.
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].matchedText, "sh 600519 . SH");
    EXPECT_EQ(matches[0].position, 2);
    // Positions are UTF-16 units: an emoji before the code counts two.
    const std::vector<CodeMatch> afterEmoji = CodeScan::scan(u"😀600519", false);
    ASSERT_EQ(afterEmoji.size(), 1u);
    EXPECT_EQ(afterEmoji[0].position, 2);
}

// The kind is read from the shape of the code alone, so 12345 counts as hk here although scan
// refuses it with an HK tag. Codes arrive as UTF-8. The rows also fix the limits: four digits, a
// single letter and six letters have no kind.
TEST(CodeScan, KindForCode) {
    const std::pair<std::string_view, std::optional<SecurityKind>> cases[] = {
        {"00700", SecurityKind::hk},
        {"12345", SecurityKind::hk}, // five digits, whatever their first one
        {"600519", SecurityKind::a},
        {"sh600519", SecurityKind::a},
        {"510300", SecurityKind::fund},
        {"900901", SecurityKind::b},
        {"113050", SecurityKind::bond},
        {"700001", std::nullopt},
        {"0700", std::nullopt},
        {"AAPL", SecurityKind::us},
        {"BRK.B", SecurityKind::us},
        {"A", std::nullopt},
        {"ABCDEF", std::nullopt},
        {"", std::nullopt},
        // Only ASCII digits are digits here.
        {"600五一九", std::nullopt},
        {"６００５１９", std::nullopt},
        {"\u0660\u0660\u0667\u0660\u0660", std::nullopt},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(CodeScan::kindForCode(code), expected) << code;
    }
}

// A tag must match as a whole, in either case: "Sz" is known, "SHA" and the empty text are not.
// defaultKind has an answer even for the unknown market, namely a.
TEST(CodeScan, TagsAndDefaultKinds) {
    EXPECT_EQ(CodeScan::marketForTag(u"sh"), QuoteMarket::sh);
    EXPECT_EQ(CodeScan::marketForTag(u"SS"), QuoteMarket::sh);
    EXPECT_EQ(CodeScan::marketForTag(u"Sz"), QuoteMarket::sz);
    EXPECT_EQ(CodeScan::marketForTag(u"bj"), QuoteMarket::bj);
    EXPECT_EQ(CodeScan::marketForTag(u"HK"), QuoteMarket::hk);
    EXPECT_EQ(CodeScan::marketForTag(u"us"), QuoteMarket::us);
    EXPECT_EQ(CodeScan::marketForTag(u"SHA"), std::nullopt);
    EXPECT_EQ(CodeScan::marketForTag(u""), std::nullopt);
    EXPECT_EQ(CodeScan::defaultKind(QuoteMarket::hk), SecurityKind::hk);
    EXPECT_EQ(CodeScan::defaultKind(QuoteMarket::us), SecurityKind::us);
    EXPECT_EQ(CodeScan::defaultKind(QuoteMarket::bj), SecurityKind::a);
    EXPECT_EQ(CodeScan::defaultKind(QuoteMarket::unknown), SecurityKind::a);
}

// One hyphen between words is ordinary writing, so "abc-def" is no code, but a second joint as in
// "abc-def-1" makes it one.
TEST(CodeScan, CodeLikeText) {
    const std::pair<std::u16string_view, bool> cases[] = {
        {u"build-script-x", true},
        {u"x_y_z", true},
        {u"abc-def-1", true},
        {u"abc-def", false},
        {u"see https://example.com", true},
        {u"git --version", true},
        {u"ls -l", true},
        {u"-v", true},
        {u"a && b", true},
        {u"a == b", true},
        {u"x => y", true},
        {u"if (x) { y }", true},
        {u"a | b", true},
        {u"a<b", true},
        {u"x`y", true},
        {u"贵州茅台", false},
        {u"600519.SH", false},
        {u"300750-宁德时代", false},
        {u"", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(CodeScan::looksLikeCodeText(text), expected) << utf16::toUtf8(text);
    }
    // Each marker at every place of a longer text, which is read eight units at a time.
    const std::u16string_view markers[] = {u"{", u"}",   u";",  u"<",  u">",  u"|",  u"\\",
                                           u"`", u"://", u"--", u"&&", u"==", u"=>", u" -v"};
    for (std::u16string_view marker : markers) {
        // The filler keeps each text at 20 units plus the marker while the marker slides through
        // it. With 7 or 15 units before it, a two-unit marker such as "&&" straddles a block of
        // eight, where a loop that looks at each block alone would miss it.
        for (std::size_t before = 0; before <= 17; ++before) {
            std::u16string text(before, u'股');
            text.append(marker);
            text.append(20 - before, u'A');
            EXPECT_TRUE(CodeScan::looksLikeCodeText(text)) << utf16::toUtf8(text);
        }
    }
    // The counterpart to the markers: a decimal point, percent signs, round brackets and a hyphen
    // with spaces on both sides are normal in market news and must not make it code.
    EXPECT_FALSE(CodeScan::looksLikeCodeText(
        u"贵州茅台今日收涨 3.5%，报 1688.00 元 (SH), 成交放大 - 换手 1%"));
}

// The numbers are the start and length of the ticker within the text, so 2 and 4 pick NVDA out of
// "1/NVDA". Glued means a joiner with an ASCII letter or digit beyond it; the end of the text or a
// Chinese character beyond the joiner does not count.
TEST(CodeScan, GluedTickers) {
    EXPECT_TRUE(CodeScan::isGluedTicker(u"NVDA-XYZ", 0, 4));
    EXPECT_TRUE(CodeScan::isGluedTicker(u"1/NVDA", 2, 4));
    EXPECT_TRUE(CodeScan::isGluedTicker(u"NVDA_1", 0, 4));
    EXPECT_FALSE(CodeScan::isGluedTicker(u"NVDA-", 0, 4));
    EXPECT_FALSE(CodeScan::isGluedTicker(u"-NVDA", 1, 4));
    EXPECT_FALSE(CodeScan::isGluedTicker(u"中-NVDA-中", 2, 4));
    EXPECT_FALSE(CodeScan::isGluedTicker(u"NVDA", 0, 4));
}
