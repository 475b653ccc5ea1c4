// The settings window's frame in numbers: the detail sheet's card and scroll cap, the section
// header's explanation, the hot-key recorder's panel, the window's least size.

#include "ui/base/SettingsLayoutMetrics.h"

#include <gtest/gtest.h>

using namespace nerevo;
namespace M = nerevo::SettingsLayoutMetrics;
namespace Section = M::Section;

namespace {

TEST(DetailSheetFrame, CardWidthFollowsTheComputedWindowWidth) {
    for (double s : {1.0, 1.25, 2.0}) {
        EXPECT_DOUBLE_EQ(M::detailSheetWidth(760 * s, s), 696 * s) << s;
        // Wider than W - 64 x s: the card keeps 460 x s.
        EXPECT_DOUBLE_EQ(M::detailSheetWidth(500 * s, s), 460 * s) << s;
        EXPECT_DOUBLE_EQ(M::detailSheetWidth(600 * s, s), 536 * s) << s;
    }
}

TEST(DetailSheetFrame, EachSubtitleLineBeyondTheMinimumHeaderLowersTheCap) {
    // A 32-pt title line and 22-pt subtitle lines at scale 1: the header is 72 until the text
    // needs more, then grows by the lines, on the 4-pt grid; the cap follows it down.
    const double limit = 652; // 700 - 48
    const double bar = 48;
    struct Case {
        int lines;
        double header, cap;
    };
    const Case cases[] = {
        {0, 72, 652 - 72 - 48 - 32},   // 72: the minimum
        {1, 96, 652 - 96 - 48 - 32},   // 32 + 28 + 22 + 12 = 94, up to 96
        {2, 116, 652 - 116 - 48 - 32}, // 116 on the grid already
        {3, 140, 652 - 140 - 48 - 32}, // 138 up to 140
    };
    for (const Case& c : cases) {
        const double header = M::detailSheetHeader(32, 22 * c.lines, 1);
        EXPECT_DOUBLE_EQ(header, c.header) << c.lines;
        EXPECT_DOUBLE_EQ(M::detailSheetScrollCap(limit, header, bar, 1), c.cap) << c.lines;
    }
    // At scale 2 every length doubles; a window too low leaves no room at all.
    EXPECT_DOUBLE_EQ(M::detailSheetHeader(64, 44, 2), 192);
    EXPECT_DOUBLE_EQ(M::detailSheetScrollCap(1304, 192, 96, 2), 1304 - 192 - 96 - 64);
    EXPECT_DOUBLE_EQ(M::detailSheetScrollCap(100, 72, 48, 1), 0);
}

TEST(SectionHeaderFrame, ExplanationTakesOneOrTwoLinesAndFreezesWhenCramped) {
    const Section::DetailSize start; // 320 x 16, as made
    const double line = 14;
    struct Case {
        const char* what;
        double room, text;
        Section::DetailSize expected;
    };
    const Case cases[] = {
        {"one line", 400, 14, {400, 14}},
        {"two lines", 400, 28, {400, 28}},
        {"a long text stops at two lines", 200, 70, {200, 28}},
        {"empty text is still one line", 400, 0, {400, 14}},
        {"under half a point is not written", 320.4, 16.3, {320, 16}},
        {"a room of 80 or less freezes both", 80, 70, {320, 16}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Section::nextDetailSize(start, c.room, line, c.text), c.expected) << c.what;
    }
    // Settled values stay put on the next pass.
    const Section::DetailSize settled = Section::nextDetailSize(start, 300, line, 28);
    EXPECT_EQ(Section::nextDetailSize(settled, 300, line, 28), settled);
}

TEST(SectionHeaderFrame, RoomIsWhatTheSummaryAndTheNumberColumnLeave) {
    // 6 + 16 + 4 of caret, then the summary, then 10 of gap and the 44 of the number column.
    EXPECT_DOUBLE_EQ(Section::detailRoom(616, 60, 1), 616 - 26 - 60 - 54);
    EXPECT_DOUBLE_EQ(Section::detailRoom(1232, 120, 2), 1232 - 52 - 120 - 108);
    // The explanation freezes once the summary's left edge is within 80 + 54 x s of the start.
    EXPECT_FALSE(Section::detailRoom(26 + 40 + 54 + 80, 40, 1) > 80);
    EXPECT_TRUE(Section::detailRoom(26 + 40 + 54 + 81, 40, 1) > 80);

    // The header grows when the explanation needs more than its minimum leaves.
    EXPECT_DOUBLE_EQ(Section::headerHeight(88, 24, 14, 1), 88);
    EXPECT_DOUBLE_EQ(Section::headerHeight(88, 48, 56, 2), 48 + 8 + 56 + 24);
}

TEST(HotkeyRecorderFrame, PanelSizeAndTheButtonRow) {
    struct Case {
        double scale, screenWidth, panelWidth;
        bool vertical;
    };
    const Case cases[] = {
        {1, 1440, 460, false},         {1, 368 + 48, 368, false}, // inner width exactly 320
        {1, 367 + 48, 367, true}, // below 368 x s + 48: cancel above OK
        {2, 2 * 368 + 48, 736, false}, {2, 2 * 368 + 47, 735, true},
        {2, 3000, 920, false},         {1, 20, 1, true},
    };
    for (const Case& c : cases) {
        const UISize size = M::HotkeyRecorder::panelSize(c.scale, c.screenWidth);
        EXPECT_DOUBLE_EQ(size.width, c.panelWidth) << c.scale << " " << c.screenWidth;
        EXPECT_DOUBLE_EQ(size.height, 290 * c.scale);
        EXPECT_EQ(M::HotkeyRecorder::stacksButtonsVertically(size.width, c.scale), c.vertical)
            << c.scale << " " << c.screenWidth;
    }
    // The panel takes its column's height plus the inset above and below, to a whole point.
    EXPECT_DOUBLE_EQ(M::HotkeyRecorder::panelHeight(200.2, 1), 249);
    EXPECT_DOUBLE_EQ(M::HotkeyRecorder::panelHeight(200, 2), 296);
    EXPECT_DOUBLE_EQ(M::HotkeyRecorder::panelHeight(-100, 1), 1);
}

TEST(SettingsWindowFrame, LeastSizeDoublesAtScaleTwo) {
    EXPECT_EQ(M::settingsWindowMinSize(2), (UISize{1280, 1024}));
    EXPECT_EQ(M::settingsWindowMinSize(1), (UISize{640, 512}));
}

} // namespace
