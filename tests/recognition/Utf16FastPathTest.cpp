// The shortcuts of the UTF-16 helpers must give exactly what ICU gives: cluster walks that
// skip the break iterator, lower-casing unit by unit, and ASCII converted without ICU.

#include "recognition/RecognitionWordTables.h"
#include "recognition/TextNormalizer.h"
#include "recognition/Utf16.h"
#include "support/VectorForms.h"

#include <memory>
#include <random>

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

using namespace nerevo;

namespace {

std::vector<std::u16string> icuClusters(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaker(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::UnicodeString input(text.data(), static_cast<int32_t>(text.size()));
    breaker->setText(input);
    std::vector<std::u16string> clusters;
    for (int32_t start = breaker->first(), end = breaker->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaker->next()) {
        clusters.push_back(
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    }
    return clusters;
}

std::vector<std::u16string> walkedClusters(const std::u16string& text) {
    std::vector<std::u16string> clusters;
    utf16::Graphemes walker(text);
    while (const auto cluster = walker.next()) {
        clusters.emplace_back(*cluster);
    }
    return clusters;
}

constexpr char16_t kLoneLead[] = {0xD800};
constexpr char16_t kLoneTrail[] = {0xDC00};

// Characters of every sort the walker treats differently: plain ones, line breaks, marks,
// joiners, variation selectors, emoji and their modifiers, flags, Hangul jamo, a prepended
// sign, a spacing mark, lone surrogate halves and the ideographic tone mark.
const std::u16string_view kAlphabet[] = {
    u"a",
    u"Z",
    u"1",
    u" ",
    u"\r",
    u"\n",
    u"\t",
    u"茅",
    u"台",
    u"、",
    u"（",
    u"Ａ",
    u"é",
    u"\u0301",
    u"\u0308",
    u"\u200d",
    u"\u200c",
    u"\u200b",
    u"\ufe0f",
    u"\U0001F600",
    u"\U0001F44D",
    u"\U0001F3FB",
    u"\u2764",
    u"\U0001F1E8",
    u"\U0001F1F3",
    u"\u1100",
    u"\u1161",
    u"\u11A8",
    u"\uAC00",
    u"\u0600",
    u"\u0903",
    u"\u0915",
    u"\u094D",
    std::u16string_view(kLoneLead, 1),
    std::u16string_view(kLoneTrail, 1),
    u"\u302A",
    u"\u3099",
    u"\uFF9E",
    u"\u00AD",
    u"Σ",
    u"\U0001D400",
};

} // namespace

TEST(Utf16FastPath, ClusterWalksAgreeWithIcu) {
    std::mt19937 random(20261231);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kAlphabet) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 5000; ++round) {
        std::u16string text;
        for (int i = length(random); i > 0; --i) {
            text.append(kAlphabet[pick(random)]);
        }
        ASSERT_EQ(walkedClusters(text), icuClusters(text)) << "round " << round;
        ASSERT_EQ(utf16::graphemeCount(text), icuClusters(text).size());
    }
    // Every BMP unit the walker lets stand alone does so between two ideographs and between
    // two letters.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const auto unit = static_cast<char16_t>(c);
        if (!utf16::standsAlone(unit) || unit == u'\r' || unit == u'\n') {
            continue;
        }
        for (std::u16string_view side : {u"中", u"a"}) {
            const std::u16string text = std::u16string(side) + unit + std::u16string(side);
            ASSERT_EQ(icuClusters(text).size(), 3u) << std::hex << static_cast<int>(c);
        }
    }
}

// The normaliser as its steps are written, over ICU's clusters: what the one-pass walk over
// units that stand alone must give as well.
std::u16string normalizedByClusters(const std::u16string& text) {
    const std::u16string_view brackets = u"《》【】〈〉「」『』（）()[]{}＜＞“”‘’\"'`";
    const std::u16string_view separators = u"、，,。;；:：!！?？~～—－_/\\|+*&#@$%^=\u3000\t\v\f";
    const std::u16string_view invisible = u"\u00AD\u200B\u200C\u200D\u200E\u200F\u202A\u202B"
                                          u"\u202C\u202D\u202E\u2060\uFEFF";
    std::u16string buffer;
    for (const std::u16string& cluster : icuClusters(text)) {
        if (cluster == u"\r\n") {
            buffer += u' ';
            continue;
        }
        const std::optional<char32_t> single = utf16::singleScalar(cluster);
        if (!single) {
            buffer += cluster;
            continue;
        }
        if (*single <= 0xFFFF &&
            invisible.find(static_cast<char16_t>(*single)) != std::u16string_view::npos) {
            continue;
        }
        const std::u16string folded = TextNormalizer::foldFullWidth(cluster);
        if (folded.size() == 1 && (brackets.find(folded[0]) != std::u16string_view::npos ||
                                   separators.find(folded[0]) != std::u16string_view::npos)) {
            buffer += u' ';
            continue;
        }
        const auto& map = GeneratedRecognitionTables::characterMap();
        const auto mapped = folded.size() == 1 ? map.find(folded[0]) : map.end();
        buffer +=
            mapped == map.end() ? folded : std::u16string(1, static_cast<char16_t>(mapped->second));
    }
    std::u16string out;
    bool previousWasSpace = false;
    for (const std::u16string& cluster : icuClusters(buffer)) {
        if (utf16::isWhiteSpace(cluster[0])) {
            if (!out.empty() && !previousWasSpace) {
                out += u' ';
            }
            previousWasSpace = true;
        } else {
            out += cluster;
            previousWasSpace = false;
        }
    }
    if (!out.empty() && out.back() == u' ') {
        out.pop_back();
    }
    return out;
}

TEST(Utf16FastPath, NormalizingUnitByUnitAgreesWithClusterWalking) {
    // Mostly what stands alone, so that the walk over units is taken; now and then a mark,
    // joiner or emoji, so that it is not.
    const std::u16string_view alone[] = {u"a",      u"Z",      u" ",  u"\r", u"\n",     u"\t",
                                         u"\u3000", u"\u00A0", u"茅", u"貴", u"滙",     u"、",
                                         u"（",     u"(",      u"Ａ", u"＿", u"\u200b", u"\u00AD",
                                         u"\uFEFF", u"-",      u"6",  u"+",  u"\u2028"};
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> pickAlone(0, std::size(alone) - 1);
    std::uniform_int_distribution<std::size_t> pickAny(0, std::size(kAlphabet) - 1);
    // Every other text long enough for the widest steps (32 units).
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> longLength(30, 100);
    std::uniform_int_distribution<int> percent(0, 99);
    nerevo::test::forEachVectorForm([&](bool on) {
        for (int round = 0; round < 20000; ++round) {
            std::u16string text;
            const bool mixed = percent(random) < 20;
            for (int i = round % 2 == 0 ? length(random) : longLength(random); i > 0; --i) {
                text.append(mixed && percent(random) < 20 ? kAlphabet[pickAny(random)]
                                                          : alone[pickAlone(random)]);
            }
            ASSERT_EQ(TextNormalizer::normalize(text), normalizedByClusters(text))
                << on << utf16::toUtf8(text);
        }
        // The one pass reads a table of every BMP unit: each one once, between a letter and an
        // ideograph, last in a step of the widest form.
        const std::u16string before = std::u16string(29, u'茅') + u" a";
        const std::u16string after = u"茅a";
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            const std::u16string text = before + static_cast<char16_t>(c) + after;
            ASSERT_EQ(TextNormalizer::normalize(text), normalizedByClusters(text))
                << on << std::hex << static_cast<int>(c);
        }
    });
}

TEST(Utf16FastPath, LowerCasingByUnitsAgreesWithIcuOnEverySubstring) {
    // Each BMP character alone, the two refused ones aside.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const auto unit = static_cast<char16_t>(c);
        const std::u16string text(1, unit);
        const std::optional<std::u16string> byUnits = utf16::toLowerByUnits(text);
        if (c == 0x03A3 || c == 0x0130) {
            EXPECT_EQ(byUnits, std::nullopt);
            continue;
        }
        ASSERT_TRUE(byUnits) << std::hex << static_cast<int>(c);
        ASSERT_EQ(*byUnits, utf16::toLower(text)) << std::hex << static_cast<int>(c);
    }
    EXPECT_EQ(utf16::toLowerByUnits(u"ΑΣ"), std::nullopt);
    EXPECT_EQ(utf16::toLowerByUnits(u"\U00010400"), std::nullopt); // Deseret capital
    const std::u16string withLoneHalf = u"ＡＢ" + std::u16string(1, kLoneLead[0]) + u"Ｃ";
    for (const std::u16string& text :
         {std::u16string(u"Tesla ÄÖÜ 茅台 ΑΒΓ АБВ \U0001F600x"), withLoneHalf}) {
        const std::optional<std::u16string> lowered = utf16::toLowerByUnits(text);
        ASSERT_TRUE(lowered);
        for (std::size_t p = 0; p < text.size(); ++p) {
            for (std::size_t h = 0; p + h <= text.size(); ++h) {
                ASSERT_EQ(lowered->substr(p, h),
                          utf16::toLower(std::u16string_view(text).substr(p, h)))
                    << p << "+" << h;
            }
        }
    }
}

TEST(Utf16FastPath, ConversionsAgreeWithIcu) {
    const auto icuFromUtf8 = [](std::string_view text) {
        std::u16string out(text.size(), u'\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                             static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        out.resize(static_cast<std::size_t>(length));
        return out;
    };
    const auto icuToUtf8 = [](std::u16string_view text) {
        std::string out(text.size() * 3, '\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                           static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        out.resize(static_cast<std::size_t>(length));
        return out;
    };
    // ASCII with its edges, and what must go through ICU: characters of every length, an
    // ill-formed byte, a cut sequence and a lone surrogate half.
    const std::string_view pieces[] = {"600519", "SH", std::string_view("\0", 1), "\x7F", " ", "é",
                                       "\u07FF", "\u0800", "\uFFFF", "\U00010000", "\U0010FFFF",
                                       "茅台", "\U0001F600", "\x80", "\xE8\x8C", "\xFF",
                                       // A surrogate, an overlong form, beyond U+10FFFF.
                                       "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 6);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            text.append(pieces[pick(random)]);
        }
        const std::u16string wide = utf16::fromUtf8(text);
        ASSERT_EQ(wide, icuFromUtf8(text)) << round;
        ASSERT_EQ(utf16::toUtf8(wide), icuToUtf8(wide)) << round;
    }
    const std::u16string loneHalf = u"AB" + std::u16string(1, kLoneLead[0]);
    EXPECT_EQ(utf16::toUtf8(loneHalf), icuToUtf8(loneHalf));
    const std::u16string loneTrail = u"茅" + std::u16string(1, char16_t(0xDC00)) + u"台";
    EXPECT_EQ(utf16::toUtf8(loneTrail), icuToUtf8(loneTrail));
}
