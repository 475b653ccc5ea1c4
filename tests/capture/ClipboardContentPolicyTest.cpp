#include "capture/ClipboardContentPolicy.h"

#include <gtest/gtest.h>

using namespace nerevo;
using Decision = ClipboardContentPolicy::Decision;

TEST(ClipboardContentPolicy, Decide) {
    struct Case {
        std::optional<std::string_view> text;
        bool hasImage;
        bool imagesWanted;
        Decision expected;
    };
    const Case cases[] = {
        {"  贵州茅台 600519\n", false, false, Decision::makeText("贵州茅台 600519")},
        {"AAPL", true, true, Decision::makeText("AAPL")},
        {"\u3000\t\r\n\u2028", true, true, Decision::image()},
        {"\u3000\t\r\n", false, true, Decision::ignore()},
        {std::nullopt, true, true, Decision::image()},
        {std::nullopt, true, false, Decision::ignore()},
        {std::nullopt, false, true, Decision::ignore()},
        {"", true, false, Decision::ignore()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipboardContentPolicy::decide(c.text, c.hasImage, c.imagesWanted), c.expected)
            << (c.text ? *c.text : "(none)");
    }
    EXPECT_NE(Decision::makeText("a"), Decision::makeText("b"));
    EXPECT_EQ(Decision::image(), (Decision{Decision::Kind::image, "left over"}));
}

TEST(ClipboardContentPolicy, ShouldRecognizeImageOnlyWithoutText) {
    for (int bits = 0; bits < 8; ++bits) {
        const bool text = bits & 1, image = bits & 2, wanted = bits & 4;
        EXPECT_EQ(ClipboardContentPolicy::shouldRecognizeImage(text, image, wanted),
                  !text && image && wanted)
            << bits;
    }
}
