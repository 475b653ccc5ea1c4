#include "platform/linux/x11/SelectionText.h"

#include <gtest/gtest.h>

using namespace nerevo::platform::x11;

TEST(SelectionText, WellFormedUtf8WithinTheLimit) {
    struct Case {
        std::string bytes;
        std::size_t limit;
        std::string text;
    };
    const Case cases[] = {
        {"贵州茅台 600519", 100, "贵州茅台 600519"},
        // A cut never splits a character: "股" (3 bytes) does not fit in 5.
        {"ab股票", 4, "ab"},
        {"ab股票", 5, "ab股"},
        {"abc", 3, "abc"},
        // Ill-formed sequences become U+FFFD, each maximal part once.
        {"a\xff"
         "b",
         10,
         "a\uFFFD"
         "b"},
        {"a\xe8\x82"
         "b",
         10,
         "a\uFFFD"
         "b"},
        {"\xed\xa0\x80", 10, "\uFFFD\uFFFD\uFFFD"}, // a surrogate is not UTF-8
        {std::string("a\0b", 3), 10, std::string("a\0b", 3)},
        // A replacement that does not fit is cut like any character.
        {"ab\xff", 4, "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(selectionTextFromUtf8(c.bytes, c.limit), c.text) << c.bytes;
    }
}

TEST(SelectionText, Latin1BecomesUtf8) {
    EXPECT_EQ(selectionTextFromLatin1("caf\xe9 \xa9"), "café ©");
    EXPECT_EQ(selectionTextFromLatin1("\xe9\xe9\xe9", 5), "éé");
}

TEST(SelectionText, Utf16ByItsByteOrderMark) {
    const struct {
        std::string bytes;
        std::size_t limit;
        std::string text;
    } cases[] = {
        {std::string("\xFF\xFE<\0b\0>\0\x2D\x83", 10), 100, "<b>茭"},
        {std::string("\xFE\xFF\0<\x83\x2D", 6), 100, "<茭"},
        {std::string("a\0b\0", 4), 100, "ab"},                           // no mark: little-endian
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), 100, "\U0001F600"}, // a pair
        {std::string("\xFF\xFE\x3D\xD8"
                     "a\0",
                     6),
         100, "\uFFFDa"}, // a lone surrogate
        {std::string("\xFF\xFE"
                     "a\0\x2D\x83",
                     6),
         3, "a"}, // cut at a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selectionTextFromUtf16(c.bytes, c.limit), c.text);
    }
}

TEST(SelectionText, TheLimitIsOneMebibyte) {
    const std::string big(3 * kSelectionLimit, 'x');
    EXPECT_EQ(selectionTextFromUtf8(big).size(), kSelectionLimit);
    EXPECT_EQ(kSelectionLimit, 1048576u);
}
