#include "core/Utf8Text.h"

#include "support/VectorForms.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/utf8.h>

using namespace nerevo;
using namespace std::string_literals;

TEST(Utf8Text, IsValidRefusesEveryIllFormedSequence) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"招商银行 SH600036", true},
        {"a\0b"s, true},             // a NUL is a character like any other
        {"\xF0\x9F\x93\x88", true},  // outside the BMP
        {"\xC0\x80", false},         // overlong NUL
        {"\xED\xA0\x80", false},     // a UTF-16 surrogate
        {"\xE6\x8B", false},         // cut off
        {"\x80", false},             // a lone continuation byte
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
    };
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(Utf8Text::isValid(bytes), valid) << testing::PrintToString(bytes);
    }
}

// ICU's reading: the code points up to the first ill-formed sequence, and whether there was one.
std::pair<std::vector<char32_t>, bool> icuDecode(std::string_view bytes) {
    std::vector<char32_t> points;
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return {points, false};
        }
        points.push_back(static_cast<char32_t>(c));
    }
    return {points, true};
}

TEST(Utf8Text, DecodeReadsWhatIcuReads) {
    // Every lead byte with every second byte, then with a trail byte or a wrong one after,
    // alone, before an ASCII letter and cut short: all the boundaries of the encoding.
    const unsigned char thirds[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0x41};
    std::vector<std::string> inputs;
    for (unsigned lead = 0; lead < 0x100; ++lead) {
        inputs.push_back(std::string(1, static_cast<char>(lead)));
        for (unsigned second = 0; second < 0x100; ++second) {
            const std::string two{static_cast<char>(lead), static_cast<char>(second)};
            inputs.push_back(two);
            for (unsigned char third : thirds) {
                inputs.push_back(two + static_cast<char>(third));
                inputs.push_back(two + static_cast<char>(third) + "\x80");
                inputs.push_back(two + static_cast<char>(third) + "\xBFz");
            }
        }
    }
    for (const std::string& bytes : inputs) {
        std::vector<char32_t> points;
        const bool valid = Utf8Text::decode(bytes, [&](char32_t c) { points.push_back(c); });
        const auto [expected, expectedValid] = icuDecode(bytes);
        ASSERT_EQ(valid, expectedValid) << testing::PrintToString(bytes);
        ASSERT_EQ(points, expected) << testing::PrintToString(bytes);
        ASSERT_EQ(Utf8Text::isValid(bytes), valid) << testing::PrintToString(bytes);
    }
}

// decode's reading as UTF-16, or none when it refuses the bytes.
std::optional<std::u16string> decodedUnits(std::string_view bytes) {
    std::u16string units;
    const bool valid = Utf8Text::decode(bytes, [&](char32_t c) {
        if (c <= 0xFFFF) {
            units.push_back(static_cast<char16_t>(c));
        } else {
            units.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        }
    });
    return valid ? std::optional(units) : std::nullopt;
}

TEST(Utf8Text, ToUtf16ReadsWhatDecodeReadsWhereverASequenceFalls) {
    // Each sequence after every length of mixed text, so that it falls at each place of a block
    // and across the end of one, and with more text after it or none.
    const std::string sequences[] = {
        "",
        "\xE4\xB8\xAD",     // 中
        "\xEF\xBC\x8C",     // full-width comma
        "\xE0\xA0\x80",     // the first three-byte form
        "\xE0\x9F\xBF",     // overlong
        "\xED\x9F\xBF",     // below the surrogates
        "\xED\xA0\x80",     // a surrogate
        "\xEE\x80\x80",     // above them
        "\xC2\xB7",         // two bytes
        "\xF0\x9F\x93\x88", // outside the BMP
        "\xE4\xB8",         // cut off
        "\xE4\x41\x80",     // a lead without its trail bytes
        "\x80",             // a lone trail byte
        "\xFF",
        "a\0b"s,
    };
    const std::string filler = "\xE8\x82\xA1\xE4\xBB\xB7"
                               "ETF(512890)\xE4\xBB\x8A\xE6\x97\xA5 ";
    std::string prefix;
    while (prefix.size() < 140) {
        prefix += filler;
    }
    std::u16string out(400, u'\0');
    nerevo::test::forEachVectorForm([&](bool on) {
        for (const std::string& sequence : sequences) {
            for (std::size_t length = 0; length <= 140; ++length) {
                for (const std::string_view after : {"", " 600036", "\xE6\x8B\x9B\xE5\x95\x86"}) {
                    const std::string bytes =
                        prefix.substr(0, length) + sequence + std::string(after);
                    const std::optional<std::size_t> units = Utf8Text::toUtf16(bytes, out.data());
                    const std::optional<std::u16string> expected = decodedUnits(bytes);
                    ASSERT_EQ(units.has_value(), expected.has_value())
                        << on << testing::PrintToString(bytes);
                    if (units) {
                        ASSERT_EQ(out.substr(0, *units), *expected)
                            << on << testing::PrintToString(bytes);
                    }
                }
            }
        }
    });
}

TEST(Utf8Text, TrimBlanksTakesTabsAndSpaceSeparatorsButKeepsLineBreaks) {
    const std::pair<std::string, std::string> cases[] = {
        {" \t\u3000\u00A0招商银行\u2003 ", "招商银行"},
        {"\n招商 银行\r\n", "\n招商 银行\r\n"},
        {" \t\u3000", ""},
        {" \xFF a ", "\xFF a"}, // an ill-formed byte ends the trimming, it is not dropped
        {"a \xE6\x8B ", "a \xE6\x8B"},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(Utf8Text::trimBlanks(text), trimmed) << text;
        EXPECT_EQ(Utf8Text::isBlank(text), trimmed.empty()) << text;
    }
}

TEST(Utf8Text, TrimWhiteSpaceAlsoTakesLineBreaksAndAlwaysGivesWellFormedText) {
    const std::pair<std::string, std::string> cases[] = {
        {"\n\t 招商银行\u2028\u3000", "招商银行"},
        {"\r\n", ""},
        {" a\xFF"
         "b ",
         "a\uFFFDb"},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(Utf8Text::trimWhiteSpace(text), trimmed) << text;
    }
}

TEST(Utf8Text, PrefixCharactersCutsOnlyBetweenGraphemeClusters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one cluster
    const struct {
        std::string text;
        std::size_t count;
        std::string prefix;
    } cases[] = {
        {"贵州茅台", 2, "贵州"},
        {"e\u0301e\u0301e", 2, "e\u0301e\u0301"},
        {"a" + family + "b", 2, "a" + family},
        {"\r\nx", 1, "\r\n"},
        {"短", 5, "短"},
        {"abc", 0, ""},
        {"a\xFF", 2, "a\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8Text::prefixCharacters(c.text, c.count), c.prefix) << c.text;
    }
}
