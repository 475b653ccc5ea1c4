/*
 * Checks how the surroundings of a span are reduced to a short signature for each side. Every side
 * covers at most two UTF-16 units next to the span, each replaced by its class, and the edge of
 * the text shows as ^ or $.
 */
#include "recognition/ContextSignature.h"

#include <gtest/gtest.h>

using namespace nerevo;
using ContextSignature::Sides;
using ContextSignature::signature;

// For "茅台12" a start of -3 becomes 0, so the span covers 茅台 and the right side is "99"; a start of
// 9 becomes 4, which leaves "99" on the left. An empty text gives two empty sides, not ^ and $.
TEST(ContextSignature, Sides) {
    const struct {
        std::u16string_view text;
        int start;
        int length;
        Sides expected;
    } cases[] = {
        {u"贵州茅台600519", 0, 4, {"^", "99"}},
        {u"贵州茅台600519", 4, 6, {"中中", "$"}},
        {u"茅台", 0, 2, {"^", "$"}},
        {u"", 0, 2, {"", ""}},
        {u"", 5, -1, {"", ""}},
        {u"茅台ab", 0, 0, {"^", "中中"}},
        {u"x茅台y", 1, 2, {"A", "A"}},
        {u"😀茅台。 a", 2, 2, {"??", "。_"}},
        {u"说\t茅台\n", 2, 2, {"中_", "_"}},
        {u"茅台\u3000\u00A0x", 0, 2, {"^", "__"}},
        // Spans outside the text are clamped to it.
        {u"茅台12", 9, 3, {"99", "$"}},
        {u"茅台12", -3, 2, {"^", "99"}},
        {u"茅台12", 1, 99, {"中", "$"}},
        {u"AB-CD", 2, 1, {"AA", "AA"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signature(c.text, c.start, c.length), c.expected) << c.start << "+" << c.length;
    }
}

// Characters without a class of their own stand for themselves, as the full-width digit does.
TEST(ContextSignature, CharacterClasses) {
    EXPECT_EQ(ContextSignature::characterClass(u'一'), u'中');
    EXPECT_EQ(ContextSignature::characterClass(u'\u9FFF'), u'中');
    EXPECT_EQ(ContextSignature::characterClass(u'\u3400'), u'\u3400'); // extension A is not 中
    EXPECT_EQ(ContextSignature::characterClass(u'z'), u'A');
    EXPECT_EQ(ContextSignature::characterClass(u'0'), u'9');
    EXPECT_EQ(ContextSignature::characterClass(u'\uFF10'), u'\uFF10'); // full-width digit
    EXPECT_EQ(ContextSignature::characterClass(char16_t(0xDC00)), u'?');
    EXPECT_EQ(ContextSignature::characterClass(u'\u2028'), u'_');
    EXPECT_EQ(ContextSignature::characterClass(u'\u0085'), u'_');
    EXPECT_EQ(ContextSignature::characterClass(u'.'), u'.');
}
