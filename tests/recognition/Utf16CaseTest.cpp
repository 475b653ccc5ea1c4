#include "recognition/Utf16.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

using namespace nerevo;

// Case mapping skips ICU for ASCII and U+3000…U+9FFF; ICU must agree that the block has no case.
TEST(Utf16Case, TheBlockThatSkipsIcuHasNoCase) {
    for (char16_t c = 0x3000; c <= 0x9FFF; ++c) {
        icu::UnicodeString lower(c);
        icu::UnicodeString upper(c);
        lower.toLower(icu::Locale::getRoot());
        upper.toUpper(icu::Locale::getRoot());
        ASSERT_TRUE(lower == icu::UnicodeString(c) && upper == icu::UnicodeString(c))
            << std::hex << static_cast<int>(c);
    }
    EXPECT_EQ(utf16::toLower(u"*ST样本A"), u"*st样本a");
    EXPECT_EQ(utf16::toUpper(u"样本abc"), u"样本ABC");
    EXPECT_EQ(utf16::toLower(u"ＡＢ样本"), u"ａｂ样本");
    EXPECT_EQ(utf16::toUpper(u"ß样本"), u"SS样本");
}
