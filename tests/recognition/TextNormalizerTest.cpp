#include "recognition/TextNormalizer.h"

#include "recognition/RecognitionWordTables.h"
#include "recognition/TraditionalToSimplifiedTable.h"
#include "recognition/Utf16.h"

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

std::string normalized(std::u16string_view text) {
    return utf16::toUtf8(TextNormalizer::normalize(text));
}

} // namespace

TEST(TextNormalizer, Examples) {
    const std::pair<std::u16string_view, std::string_view> cases[] = {
        {u"《宁德时代》", "宁德时代"},
        {u"３００７５０", "300750"},
        {u"貴州茅台（600519．SH）", "贵州茅台 600519.SH"},
        {u"中國平安，騰訊控股", "中国平安 腾讯控股"},
        {u"A\u200B股", "A股"},
        {u"", ""},
        {u"   ", ""},
        {u"，。！", ""},
        {u"\u200B\u00AD\uFEFF", ""},
        {u"A\u3000B", "A B"},
        {u"A\r\nB", "A B"},
        {u"A\rB", "A B"},
        {u"A\nB", "A B"},
        {u"  A   B  ", "A B"},
        {u"A\t \u00A0B\u2028", "A B"},
        {u"（600519）", "600519"},
        {u"600519．SH", "600519.SH"},
        {u"＜ABC＞", "<ABC>"},
        {u"ＡＢ－Ｃ", "AB-C"},
        {u"華為", "华为"},
        {u"線上", "线上"},
        {u"開盤", "开盘"},
        {u"乾坤", "乾坤"},
        {u"著名的於", "著名的於"},
        {u"Tes\u00ADla", "Tesla"},
        {u"ＴＥＳＬＡ　ｔｅｓｌａ", "TESLA tesla"},
        {u"e\u0301", "e\u0301"},
        {u"[a]{b}<c>|d", "a b <c> d"},
        {u"“茅台”‘x’\"y\"`z`", "茅台 x y z"},
        {u"a_b/c\\d+e*f&g#h@i$j%k^l=m~n—o", "a b c d e f g h i j k l m n o"},
        {u"a;b:c!d?e", "a b c d e"},
        {u"\u202A600519\u202C", "600519"},
    };
    // Also into one buffer, which still holds the case before.
    std::u16string reused = u"left over from before";
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalized(input), expected) << utf16::toUtf8(input);
        TextNormalizer::normalize(input, reused);
        EXPECT_EQ(utf16::toUtf8(reused), expected) << utf16::toUtf8(input);
    }
}

TEST(TextNormalizer, WorksOnWholeClusters) {
    // A joiner inside an emoji sequence is part of the cluster and stays.
    const std::u16string family = u"👨\u200D👩\u200D👧";
    EXPECT_EQ(TextNormalizer::normalize(family), family);
    // A joiner attaches to the character before it; only on its own is it dropped.
    EXPECT_EQ(TextNormalizer::normalize(u"台\u200D"), u"台\u200D");
    EXPECT_EQ(normalized(u"\u200D茅台"), "茅台");
    // A full-width letter with a combining mark is neither folded nor mapped; a traditional
    // character with one is not mapped either.
    EXPECT_EQ(TextNormalizer::normalize(u"Ａ\u0301"), u"Ａ\u0301");
    EXPECT_EQ(TextNormalizer::normalize(u"國\u0301"), u"國\u0301");
    // Supplementary characters pass through whole.
    EXPECT_EQ(TextNormalizer::normalize(u"𠀀茅台"), u"𠀀茅台");
}

TEST(TextNormalizer, MapsOnceWithTheMergedMap) {
    EXPECT_EQ(normalized(u"薴"), "苧");
    EXPECT_EQ(normalized(u"苧"), "苎");
    EXPECT_EQ(normalized(u"臺檯颱"), "台台台");
}

TEST(TextNormalizer, Steps) {
    EXPECT_EQ(TextNormalizer::foldFullWidth(u"\u3000"), u" ");
    EXPECT_EQ(TextNormalizer::foldFullWidth(u"！"), u"!");
    EXPECT_EQ(TextNormalizer::foldFullWidth(u"０"), u"0");
    EXPECT_EQ(TextNormalizer::foldFullWidth(u"Ａ"), u"A");
    EXPECT_EQ(TextNormalizer::foldFullWidth(u"ａ"), u"a");
    EXPECT_EQ(TextNormalizer::foldFullWidth(u"～"), u"~");
    EXPECT_EQ(TextNormalizer::foldFullWidth(u"\uFF5F"), u"\uFF5F");
    EXPECT_EQ(TextNormalizer::foldFullWidth(u"國"), u"國");
    EXPECT_EQ(TextNormalizer::collapseWhitespace(u"\n a \t\u00A0b\r\n"), u"a b");
    EXPECT_EQ(TextNormalizer::collapseWhitespace(u"ab"), u"ab");
    EXPECT_EQ(TextNormalizer::collapseWhitespace(u" "), u"");
}

TEST(TraditionalToSimplifiedTable, QuotedRowsAndShape) {
    const CharacterMap& main = TraditionalToSimplifiedTable::map();
    const std::u16string_view quoted =
        u"後后髮发發发隻只裡里嚮向醜丑傢家係系鬆松鬥斗範范彆别鐘钟並并併并幷并臺台檯台颱台"
        u"薴苧錶表";
    for (const auto& [key, value] : characterMapFromPairs(quoted)) {
        const auto found = main.find(key);
        ASSERT_NE(found, main.end()) << utf16::toUtf8(std::u16string(1, char16_t(key)));
        EXPECT_EQ(found->second, value) << utf16::toUtf8(std::u16string(1, char16_t(key)));
    }
    // First and last rows, in order.
    const std::u16string_view pairs = TraditionalToSimplifiedTable::pairs;
    EXPECT_EQ(pairs.substr(0, 24), u"丟丢並并亂乱亙亘亞亚佇伫佈布佔占併并來来侖仑侶侣");
    EXPECT_EQ(pairs.substr(pairs.size() - 24),
              u"齪龊齬龉齲龋齶腭齷龌龍龙龎厐龐庞龔龚龕龛龜龟\u9FD3\u9FD2");

    ASSERT_EQ(pairs.size() % 2, 0u);
    EXPECT_EQ(main.size(), pairs.size() / 2) << "no traditional character occurs twice";
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        EXPECT_TRUE(utf16::isCJKUnified(pairs[i]) && utf16::isCJKUnified(pairs[i + 1])) << i;
        EXPECT_NE(pairs[i], pairs[i + 1]) << i;
        if (i > 0) {
            EXPECT_LT(pairs[i - 2], pairs[i]) << "sorted by the traditional character, " << i;
        }
    }
    // Word-dependent characters, and the ones the additional pairs supply, are not in it.
    for (char16_t c : std::u16string_view(u"乾著於餘瞭麵鍾線開畫滙")) {
        EXPECT_FALSE(main.contains(c)) << utf16::toUtf8(std::u16string(1, c));
    }
    // Nor is any character that simplified text uses as it is.
    for (char16_t c : std::u16string_view(u"俱姊跤阪苎")) {
        EXPECT_FALSE(main.contains(c)) << utf16::toUtf8(std::u16string(1, c));
    }
}

TEST(TraditionalToSimplifiedTable, MergedMapAddsTheAdditionalPairs) {
    const CharacterMap& main = TraditionalToSimplifiedTable::map();
    const CharacterMap& merged = GeneratedRecognitionTables::characterMap();
    const CharacterMap extra =
        characterMapFromPairs(GeneratedRecognitionTables::extraTraditionalPairs);
    ASSERT_EQ(extra.size(), 123u);
    std::size_t repeated = 0;
    for (const auto& [key, value] : extra) {
        EXPECT_EQ(merged.at(key), value);
        const auto inMain = main.find(key);
        if (inMain != main.end()) {
            EXPECT_EQ(inMain->second, value) << "a repeated pair keeps its simplified form";
            ++repeated;
        }
    }
    EXPECT_EQ(repeated, 119u);
    EXPECT_EQ(merged.size(), main.size() + 4);
}

TEST(TraditionalToSimplifiedTable, PairTextReading) {
    const CharacterMap map = characterMapFromPairs(u"甲乙丙丁甲戊己");
    EXPECT_EQ(map.size(), 2u); // the odd last character is ignored
    EXPECT_EQ(map.at(u'甲'), u'戊');
    EXPECT_EQ(map.at(u'丙'), u'丁');
    EXPECT_TRUE(characterMapFromPairs(u"").empty());
}
