// The scanner matches its patterns by hand, and only around the digits, tags and capitals a code
// needs. On random texts of code-like pieces it must find exactly what ICU finds with the
// patterns over the whole text, with the same tests applied to each match.

#include "recognition/CodeScan.h"
#include "recognition/RecognitionWordTables.h"
#include "recognition/StockCodeRules.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <memory>
#include <random>

#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

using namespace nerevo;

namespace {

std::unique_ptr<icu::RegexPattern> compile(std::u16string_view source, uint32_t flags) {
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
        icu::UnicodeString(source.data(), static_cast<int32_t>(source.size())), flags, where,
        status));
    EXPECT_TRUE(U_SUCCESS(status));
    return pattern;
}

struct Match {
    std::size_t start, end;
    std::optional<std::pair<std::size_t, std::size_t>> code, pre, suf;
};

std::vector<Match> wholeTextMatches(const icu::RegexPattern& pattern, std::u16string_view text) {
    const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    const auto group = [&](const char* name) -> std::optional<std::pair<std::size_t, std::size_t>> {
        UErrorCode ignored = U_ZERO_ERROR;
        const int32_t number = pattern.groupNumberFromName(name, -1, ignored);
        if (U_FAILURE(ignored)) {
            return std::nullopt;
        }
        const int32_t start = matcher->start(number, ignored);
        if (start < 0) {
            return std::nullopt;
        }
        return std::pair<std::size_t, std::size_t>(start, matcher->end(number, ignored));
    };
    std::vector<Match> matches;
    while (matcher->find(status)) {
        matches.push_back({static_cast<std::size_t>(matcher->start(status)),
                           static_cast<std::size_t>(matcher->end(status)), group("code"),
                           group("pre"), group("suf")});
    }
    return matches;
}

// The scanning rules, each pattern over the whole text.
std::vector<CodeMatch> referenceScan(std::u16string_view text, bool excludeUSTickers) {
    static const auto aShare = compile(u"(?<![0-9])(?:(?<pre>SH|SZ|BJ)\\s*)?(?<code>[0-9]{6})"
                                       u"(?:\\s*\\.\\s*(?<suf>SH|SZ|SS|BJ))?(?![0-9])",
                                       UREGEX_CASE_INSENSITIVE);
    static const auto hk = compile(u"(?<![0-9])(?:(?<pre>HK)\\s*\\.?\\s*)?(?<code>[08][0-9]{4})"
                                   u"(?:\\s*\\.\\s*(?<suf>HK))?(?![0-9])",
                                   UREGEX_CASE_INSENSITIVE);
    static const auto hkPrefixed =
        compile(u"(?<![0-9])(?:(?<pre>HK)\\s*\\.?\\s*)(?<code>[0-9]{1,5})(?![0-9])",
                UREGEX_CASE_INSENSITIVE);
    static const auto hkSuffixed =
        compile(u"(?<![0-9])(?<code>[0-9]{1,5})\\s*\\.\\s*(?<suf>HK)(?![A-Za-z0-9])",
                UREGEX_CASE_INSENSITIVE);
    static const auto us = compile(
        u"(?<![A-Za-z0-9.])(?<code>[A-Z]{2,5})(?:\\s*\\.\\s*(?<suf>US))?(?![A-Za-z0-9])", 0);
    static const auto ordinal = compile(u"第\\s*$", 0);

    const auto part = [&](std::pair<std::size_t, std::size_t> span) {
        return text.substr(span.first, span.second - span.first);
    };
    struct Found {
        CodeMatch match;
        std::size_t graphemes;
    };
    std::vector<Found> found;
    const auto accept = [&](std::u16string_view code, QuoteMarket market, SecurityKind kind,
                            const Match& m) {
        const std::u16string_view matched = text.substr(m.start, m.end - m.start);
        found.push_back(
            {{utf16::toUtf8(code), market, kind, utf16::toUtf8(matched), static_cast<int>(m.start)},
             utf16::graphemeCount(matched)});
    };
    // Where HK tags that close an accepted code start: never the prefix of a short code.
    std::vector<std::size_t> closingTags;
    const auto full = [&](const icu::RegexPattern& pattern) {
        for (const Match& m : wholeTextMatches(pattern, text)) {
            const std::u16string_view code = part(*m.code);
            const auto base = StockCodeRules::market(code);
            if (!base) {
                continue;
            }
            const SecurityKind kind =
                CodeScan::kindForCode(code).value_or(CodeScan::defaultKind(*base));
            if (kind == SecurityKind::us &&
                (AcronymBlocklist::contains(code) || UsCodeBlocklist::contains(code) ||
                 excludeUSTickers || CodeScan::isGluedTicker(text, m.start, m.end - m.start))) {
                continue;
            }
            std::optional<QuoteMarket> market;
            if (m.pre) {
                market = CodeScan::marketForTag(part(*m.pre));
            }
            if (!market && m.suf) {
                market = CodeScan::marketForTag(part(*m.suf));
            }
            if (kind != SecurityKind::us) {
                if (m.end < text.size() &&
                    std::u16string_view(u"年月日页号条款版次度级周秒分时").find(text[m.end]) !=
                        std::u16string_view::npos) {
                    continue;
                }
                if (!wholeTextMatches(*ordinal, text.substr(0, m.start)).empty()) {
                    continue;
                }
            }
            accept(code, market.value_or(*base), kind, m);
            if (m.suf) {
                closingTags.push_back(m.suf->first);
            }
        }
    };
    const auto shortHongKong = [&](const icu::RegexPattern& pattern) {
        for (const Match& m : wholeTextMatches(pattern, text)) {
            const std::u16string_view digits = part(*m.code);
            if (digits.size() >= 5) {
                continue;
            }
            const std::size_t after = m.code->second;
            if (after + 1 < text.size() && text[after] == u'.' &&
                utf16::isAsciiDigit(text[after + 1])) {
                continue;
            }
            if (m.pre && std::find(closingTags.begin(), closingTags.end(), m.pre->first) !=
                             closingTags.end()) {
                continue;
            }
            const std::u16string code =
                std::u16string(5 - digits.size(), u'0') + std::u16string(digits);
            if ((code[0] != u'0' && code[0] != u'8') ||
                !StockCodeRules::market(std::u16string_view(code))) {
                continue;
            }
            accept(code, QuoteMarket::hk, SecurityKind::hk, m);
            if (m.suf) {
                closingTags.push_back(m.suf->first);
            }
        }
    };
    full(*aShare);
    full(*hk);
    // The suffixed codes close their tags before the prefixed ones are read; their entries go
    // after the prefixed ones, as the patterns are listed.
    const std::size_t beforeShort = found.size();
    shortHongKong(*hkSuffixed);
    std::vector<Found> suffixed(found.begin() + static_cast<std::ptrdiff_t>(beforeShort),
                                found.end());
    found.resize(beforeShort);
    shortHongKong(*hkPrefixed);
    found.insert(found.end(), suffixed.begin(), suffixed.end());
    full(*us);
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.match.position != b.match.position ? a.match.position < b.match.position
                                                    : a.graphemes > b.graphemes;
    });
    std::vector<CodeMatch> out;
    for (const Found& f : found) {
        out.push_back(f.match);
    }
    return out;
}

// Pieces of codes, tags, separators and the characters the patterns treat specially: the
// long s and the Kelvin sign match S and K without regard to case, the sharp s matches SS, and
// \s takes every White_Space character.
const std::u16string_view kPieces[] = {
    u"600519", u"60051",  u"00700",  u"80737",  u"0700", u"7",      u"12",     u"1234567",
    u"300750", u"SH",     u"sh",     u"SZ",     u"BJ",   u"SS",     u"HK",     u"hk",
    u"Hk",     u"US",     u"AAPL",   u"NVDA",   u"BA",   u"GOOGLE", u"A",      u"x",
    u"PE",     u".",      u". ",     u" ",      u"  ",   u"\u3000", u"\t",     u"\n",
    u"\u00A0", u"\u001C", u"-",      u"/",      u"_",    u"第",     u"年",     u"页",
    u"元",     u"茅台",   u"ſ",      u"\u212A", u"Ｈ",   u"ß",      u"\u0085", u"\u2028",
    u"\u1E9E", u"\u000B", u"\u200B", u"8",      u"0",    u"bj",     u"ſh",     u"😀",
    u"ﬆ",      u"Ｓ",     u"Us",     u"88888",  u"z",
};

} // namespace

TEST(CodeScanRegions, AnOrdinalAnywhereInTheText) {
    EXPECT_TRUE(CodeScan::scan(u"在第600519", false).empty());
    EXPECT_TRUE(CodeScan::scan(u"见第 600519 条", false).empty());
    EXPECT_EQ(CodeScan::scan(u"第一页 600519", false).size(), 1u);
}

TEST(CodeScanRegions, FindsWhatTheWholeTextPatternsFind) {
    // Where case folding and White_Space decide, written out; then random texts.
    const std::u16string_view edges[] = {
        u"7.HK\u212A",     u"7.HKſ",      u"7.HKs",          u"7.HK\u1E9E",     u"7 .\u3000hK",
        u"ſh600519",       u"600519.ß",   u"600519.\u1E9E",  u"600519.SSx",     u"600519.SS1",
        u"HK\u000B700",    u"H\u212A700", u"\u212Ak700",     u"AAPL.US",        u"AAPL.USx",
        u"AAPL .\u2028US", u"ﬆ600519",    u"00700.h\u212A9", u"BJ\u0085830799", u"x.AAPL",
    };
    for (std::u16string_view edge : edges) {
        const std::u16string text(edge);
        ASSERT_EQ(CodeScan::scan(text, false), referenceScan(text, false)) << utf16::toUtf8(text);
    }
    // Every character whose full case folding begins with a letter of the tags, in every place
    // of every tag.
    std::vector<std::u16string> folding;
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        if (U_IS_SURROGATE(c)) {
            continue;
        }
        UChar source[2];
        int32_t length = 0;
        U16_APPEND_UNSAFE(source, length, c);
        UChar fold[8];
        UErrorCode status = U_ZERO_ERROR;
        if (u_strFoldCase(fold, 8, source, length, U_FOLD_CASE_DEFAULT, &status) > 0 &&
            std::u16string_view(u"shzbjk").find(fold[0]) != std::u16string_view::npos) {
            folding.emplace_back(source, static_cast<std::size_t>(length));
        }
    }
    ASSERT_GE(folding.size(), 4u);
    for (const std::u16string& c : folding) {
        for (const std::u16string& text :
             {c + u"H600519", u"S" + c + u"600519", c + u"Z600519", u"B" + c + u"830799",
              u"600519." + c + u"S", u"600519.S" + c, c + u"K00700", u"H" + c + u"700",
              u"00700.H" + c, u"7." + c + u"K", u"7.HK" + c}) {
            ASSERT_EQ(CodeScan::scan(text, false), referenceScan(text, false))
                << utf16::toUtf8(text);
        }
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> pieces(1, 10);
    for (int round = 0; round < 50000; ++round) {
        std::u16string text;
        for (int i = pieces(random); i > 0; --i) {
            text.append(kPieces[pick(random)]);
        }
        for (bool exclude : {false, true}) {
            ASSERT_EQ(CodeScan::scan(text, exclude), referenceScan(text, exclude))
                << utf16::toUtf8(text) << (exclude ? " (no tickers)" : "");
        }
    }
}

TEST(CodeScanRegions, CommandFlagsAsThePatternFindsThem) {
    // (?:^|\s)--?[A-Za-z] with every unit before the hyphen and after it; units that are markers
    // of code of their own are left out.
    const std::unique_ptr<icu::RegexPattern> flag = compile(u"(?:^|\\s)--?[A-Za-z]", 0);
    const auto found = [&](const std::u16string& text) {
        const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(flag->matcher(input, status));
        return matcher->find(status) && U_SUCCESS(status);
    };
    const std::u16string_view markers = u"{};<>|\\`-&:=";
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const auto unit = static_cast<char16_t>(c);
        if (markers.find(unit) != std::u16string_view::npos) {
            continue;
        }
        for (const std::u16string& text :
             {std::u16string{unit, u'-', u'x'}, std::u16string{u'a', unit, u'-', u'Q', u'1'},
              std::u16string{u' ', u'-', unit}, std::u16string{u'-', unit, u' '}}) {
            ASSERT_EQ(CodeScan::looksLikeCodeText(text), found(text)) << utf16::toUtf8(text);
        }
    }
}

TEST(CodeScanRegions, IdentifiersAsTheirPatternReadsThem) {
    // The identifier rule is matched by hand; ICU's reading of it over random texts, with
    // line ends only at the end (where $ also matches) and the other markers read apart.
    const auto identifier = compile(u"^[A-Za-z]{1,6}(?:[-_][A-Za-z0-9]{1,8}){2,}$", 0);
    const std::u16string_view pieces[] = {u"a", u"AB",       u"abcdef",    u"abcdefg", u"x1",
                                          u"1", u"12345678", u"123456789", u"-",       u"_",
                                          u"ſ", u"\u212A",   u"股",        u"Z"};
    const std::u16string_view ends[] = {u"",       u"\n",   u"\r\n", u"\r", u"\u2028",
                                        u"\u0085", u"\n\n", u" ",    u"\f", u"\u000B"};
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<std::size_t> end(0, std::size(ends) - 1);
    std::uniform_int_distribution<int> count(1, 8);
    for (int round = 0; round < 20000; ++round) {
        std::u16string text;
        for (int i = count(random); i > 0; --i) {
            text.append(pieces[pick(random)]);
        }
        text.append(ends[end(random)]);
        const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(identifier->matcher(input, status));
        const bool flag = text.size() >= 2 && text[0] == u'-' && utf16::isAsciiLetter(text[1]);
        const bool expected =
            matcher->find(status) || text.find(u"--") != std::u16string::npos || flag;
        ASSERT_EQ(CodeScan::looksLikeCodeText(text), expected) << utf16::toUtf8(text);
    }
}

TEST(CodeScanRegions, NoUnitIsReadByItsLowByte) {
    // Units are tested sixteen at a time as bytes: a unit whose low byte is a digit, a capital,
    // an h or a marker of code is none of them, wherever it stands in a block or its tail.
    const char16_t lookAlikes[] = {0x0130, 0x0141, 0x0168, 0x013A, 0x012D,
                                   0x017B, 0x8036, 0xFF1A, 0xA05C};
    for (const char16_t unit : lookAlikes) {
        for (std::size_t p = 0; p < 40; ++p) {
            std::u16string text(40, u'股');
            text[p] = unit;
            EXPECT_TRUE(CodeScan::scan(text, false).empty()) << p;
            EXPECT_FALSE(CodeScan::looksLikeCodeText(text)) << p;
        }
    }
    for (std::size_t p = 0; p + 4 <= 40; ++p) {
        std::u16string text(40, u'股');
        text.replace(p, 4, u"AAPL");
        const std::vector<CodeMatch> matches = CodeScan::scan(text, false);
        ASSERT_EQ(matches.size(), 1u) << p;
        EXPECT_EQ(matches[0].position, static_cast<int>(p));
        text[p] = u'|';
        EXPECT_TRUE(CodeScan::looksLikeCodeText(text)) << p;
    }
}

TEST(CodeScanRegions, RunsAndTagsAcrossEverySixtyFourUnitBoundary) {
    // Units are classified as bits, 64 to a word: a code or tag that straddles a word, or ends
    // the text exactly at one, is found as anywhere else.
    const std::u16string_view pieces[] = {u"600519",  u"00700.HK", u"HK 700", u"7.h\u212A",
                                          u"AAPL.US", u"SZ000001", u"HKEX",   u"12345678"};
    for (std::u16string_view piece : pieces) {
        for (std::size_t p = 50; p < 80; ++p) {
            std::u16string text(140, u'股');
            text.replace(p, piece.size(), piece);
            ASSERT_EQ(CodeScan::scan(text, false), referenceScan(text, false))
                << utf16::toUtf8(text) << " at " << p;
            const std::u16string ending = text.substr(0, p + piece.size());
            ASSERT_EQ(CodeScan::scan(ending, false), referenceScan(ending, false))
                << utf16::toUtf8(ending);
        }
    }
}

TEST(CodeScanRegions, TheSpacesAfterATagAreTheWhiteSpaceProperty) {
    // Spaces are tested without ranges: SH, any unit, 600519 takes the tag exactly when the
    // unit is White_Space. 第 makes an ordinal, digits and letters another code.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (U_IS_SURROGATE(c) || c == U'第' || utf16::isAsciiLetterOrDigit(c)) {
            continue;
        }
        std::u16string text = u"SH";
        text += static_cast<char16_t>(c);
        text += u"600519";
        const std::vector<CodeMatch> matches = CodeScan::scan(text, false);
        ASSERT_EQ(matches.size(), 1u) << static_cast<int>(c);
        EXPECT_EQ(matches[0].position, u_isUWhiteSpace(static_cast<UChar32>(c)) ? 0 : 3)
            << static_cast<int>(c);
    }
}
