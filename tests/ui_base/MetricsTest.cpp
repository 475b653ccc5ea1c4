#include "ui/base/SettingsLayoutMetrics.h"
#include "ui/base/UIGeometry.h"

#include <vector>

#include <gtest/gtest.h>

using namespace nerevo;
namespace M = nerevo::SettingsLayoutMetrics;

namespace {

TEST(HalfPoint, RoundsHalvesAwayFromZero) {
    struct Case {
        double value, scale, expected;
    };
    const Case cases[] = {
        {13, 1.1, 14.5},  // 28.6 -> 29
        {11, 1.25, 14},   // 27.5 -> 28
        {10, 1.75, 17.5}, // 35 -> 35
        {0.25, 1, 0.5},   // 0.5 -> 1
        {-0.25, 1, -0.5}, // -0.5 -> -1, not 0
        {-11, 1.25, -14}, // -27.5 -> -28
        {12.74, 1, 12.5}, // 25.48 -> 25
        {12.75, 1, 13},   // 25.5 -> 26
        {0, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(M::snap(c.value, c.scale), c.expected) << c.value << " x " << c.scale;
    }
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
}

TEST(Grid, HeightsGoUpToFourTimesTheScale) {
    struct Case {
        double value, scale, expected, step;
    };
    const Case cases[] = {
        {33, 1, 36, 4},
        {32, 1, 32, 4},
        {0, 1, 0, 4},
        {-3, 1, 0, 4},
        {33, 1.25, 35, 5},
        {0.1, 1.5, 6, 6},
        {44, 1.1, 44, 4.4},
        {63 * 4 * 1.1, 1.1, 63 * 4 * 1.1, 4.4}, // a whole number of steps, however it divides
    };
    for (const Case& c : cases) {
        const M::GridValue g = M::ceilToGrid(c.value, c.scale);
        EXPECT_NEAR(g.value, c.expected, 1e-9) << c.value << " at " << c.scale;
        EXPECT_DOUBLE_EQ(g.step, c.step);
    }
}

TEST(Grid, GenericHeights) {
    EXPECT_EQ(M::rowHeight(17, 1), 32); // 25.5 is below 32
    EXPECT_EQ(M::rowHeight(24, 1), 36); // 36 exactly
    EXPECT_EQ(M::rowHeight(25, 1), 40); // 37.5 up to the grid
    EXPECT_EQ(M::rowHeight(17, 2), 64);
    EXPECT_EQ(M::noteRowHeight(14.5, 1), 24);
    EXPECT_EQ(M::noteRowHeight(17, 1), 28);
    EXPECT_EQ(M::gridHeight(20, 6, 1), 32);
    EXPECT_EQ(M::controlHeight(19, 1), 32);
    EXPECT_EQ(M::controlHeight(21, 1), 36);
    EXPECT_EQ(M::primaryButtonHeight(21, 1), 40);
    EXPECT_EQ(M::detailListRowHeight(0, 20, 1), 36); // lines count at least 1
    EXPECT_EQ(M::detailListRowHeight(2, 20, 1), 56);
    EXPECT_EQ(M::sectionHeaderHeight(1, 24, 14.5, 1), 92); // 14.5 + 48 + 24 + 4 = 90.5
    EXPECT_EQ(M::sectionHeaderHeight(1, 10, 10, 1), 88);
    EXPECT_EQ(M::detailBarHeight(36, 1), 44);
    EXPECT_EQ(M::detailBarHeight(10, 1.5), 60);
}

TEST(Grid, TextControlHitHeight) {
    EXPECT_DOUBLE_EQ(M::textControlHitHeight(11.5), 24);
    EXPECT_NEAR(M::textControlHitHeight(13), 27.13, 0.01);
    EXPECT_DOUBLE_EQ(M::textControlHitHeight(9), 24);
    EXPECT_NEAR(M::textControlHitHeight(20), 41.74, 0.01);
}

TEST(ScaleSteps, NearestStepKeepsTheEarlierOnANearTie) {
    struct Case {
        double factor;
        std::size_t index;
    };
    const Case cases[] = {
        {1.175, 1},   // exactly between 1.1 and 1.25
        {1.17504, 1}, // 1.25 is nearer, but by less than 0.0001
        {1.1751, 2},  {1.16, 1}, {3.0, 5}, {0, 0}, {-1, 0}, {1.0, 0}, {1.625, 3}, {1.9, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(M::nearestScaleStepIndex(c.factor), c.index) << c.factor;
    }
    EXPECT_EQ(M::nearestScaleStepIndex(1.5, {}), 0u);

    EXPECT_EQ(M::scaleFactor(-1), 1.0);
    EXPECT_EQ(M::scaleFactor(2), 1.25);
    EXPECT_EQ(M::scaleFactor(17), 2.0);
    const auto dots = M::scaleDotSizes(1.5);
    EXPECT_EQ(std::vector<double>(dots.begin(), dots.end()),
              (std::vector<double>{4.5, 6, 7.5, 9, 10.5, 12}));
    EXPECT_EQ(M::scaleDotPitch(1.5), 18);
}

TEST(ChoiceFlow, WrapsIntoAtMostTheRowsGiven) {
    struct Case {
        std::vector<double> widths;
        std::size_t maxRows;
        double gap, available;
        std::vector<std::size_t> rowStarts;
        std::size_t visible;
        bool overflow;
    };
    const Case cases[] = {
        {{60, 60, 60}, 1, 8, 130, {0}, 2, true},
        {{60, 60, 60}, 2, 8, 130, {0, 2}, 3, false},
        {{60, 60, 60}, 3, 8, 196, {0}, 3, false}, // 196 fits exactly
        {{60, 60, 60}, 3, 8, 195.9, {0, 2}, 3, false},
        {{200, 10}, 2, 8, 100, {0, 1}, 2, false}, // a first button wider than the row sits alone
        {{50, 50}, 2, 8, -20, {0, 1}, 2, false},  // a negative width counts as 0
        {{50, 50, 50}, 2, 8, 0, {0, 1}, 2, true},
        {{}, 2, 8, 100, {}, 0, false},
    };
    for (const Case& c : cases) {
        const M::ChoiceFlow flow(c.widths, c.maxRows, c.gap, c.available);
        EXPECT_EQ(flow.rowStarts, c.rowStarts) << c.available;
        EXPECT_EQ(flow.visibleCount, c.visible) << c.available;
        EXPECT_EQ(flow.overflow, c.overflow) << c.available;
    }
}

TEST(NumberSlider, SnapsToStepThenRangeThenDecimals) {
    struct Case {
        double value, minimum, maximum, step;
        int decimals;
        double expected;
    };
    const Case cases[] = {
        {3.13, 0, 10, 0.25, 2, 3.25}, // 12.52 steps -> 13
        {-1, 0, 10, 0.25, 2, 0},      {11, 0, 10, 0.25, 2, 10},
        {0.333, 0, 1, 0.05, 2, 0.35}, // 6.66 steps -> 7
        {3.333, 0, 10, 0, 2, 3.33},   // no step: only range and decimals
        {3.5, 0, 10, 0, 0, 4},        // decimals 0: whole numbers, halves away from zero
        {3.5, 0, 10, 0, -2, 4},       {-2.5, -10, 10, 1, 0, -2}, // 7.5 steps from the minimum -> 8
        {7, 1, 10, 3, 0, 7}, // the grid starts at the minimum: 1, 4, 7, 10
        {8.4, 1, 10, 3, 0, 7},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(M::NumberSlider::snap(c.value, c.minimum, c.maximum, c.step, c.decimals),
                    c.expected, 1e-9)
            << c.value;
    }
}

TEST(Tray, HistoryPanelLayout) {
    using L = M::Tray::HistoryPanelLayout;
    const L thirteen(13, 28, 40, 20, 0.5, 1);
    EXPECT_EQ(thirteen.rows, 10);
    EXPECT_EQ(thirteen.columns, 2);
    EXPECT_EQ(thirteen.contentHeight, 280);
    EXPECT_EQ(thirteen.listHeight, 280);
    EXPECT_FALSE(thirteen.showsVerticalScroller);

    const L many(25, 28, 40, 20, 0.5, 1);
    EXPECT_EQ(many.rows, 10);
    EXPECT_EQ(many.columns, 2);
    const L three(3, 28, 40, 20, 0.5, 1);
    EXPECT_EQ(three.rows, 3);
    EXPECT_EQ(three.columns, 1);

    EXPECT_EQ(L(0, 28, 40, 20, 0.5, 1), L());
    EXPECT_EQ(L(5, 0, 40, 20, 0.5, 1), L());

    // 10 rows of 28.25 need 282.5, to 283; a 400-pt screen leaves 400 - 60 - 40 - 0.5 - 20.
    const L low(10, 28.25, 40, 20, 0.5, 1, 400);
    EXPECT_EQ(low.contentHeight, 283);
    EXPECT_EQ(low.listHeight, 279.5);
    EXPECT_TRUE(low.showsVerticalScroller);
    // Half a point short is not enough for a scroller.
    const L almost(10, 28.25, 40, 20, 0, 1, 402.5);
    EXPECT_EQ(almost.listHeight, 282.5);
    EXPECT_FALSE(almost.showsVerticalScroller);
    EXPECT_EQ(L(10, 28, 40, 20, 0.5, 1, 10).listHeight, 0);

    EXPECT_EQ(M::Tray::historyPanelWidth(0, 1), 300);
    EXPECT_EQ(M::Tray::historyPanelWidth(2, 1.5), 901);
    EXPECT_EQ(M::Tray::historyRowHeight(17, 1), 28);
    EXPECT_EQ(M::Tray::historyListHeight(0, 28, 1), 44);
    EXPECT_EQ(M::Tray::consoleSize(500, 1000, 1), (UISize{388, 502}));
    EXPECT_EQ(M::Tray::consoleSize(100, 1000, 2).height, 600);
    EXPECT_EQ(M::Tray::consoleSize(500, 40, 1).height, 0);
    const UISize thumbnail = M::Tray::pinnedThumbnailSize(1.1);
    EXPECT_DOUBLE_EQ(thumbnail.width, 145.2);
    EXPECT_NEAR(thumbnail.height, 110, 1e-9); // 108.9 up to 25 steps of 4.4
}

TEST(Windows, SizesAreCappedByTheScreen) {
    EXPECT_EQ(M::settingsWindowContentSize(1000, 600, true, 1.5), (UISize{952, 552}));
    EXPECT_EQ(M::settingsWindowContentSize(1000, 600, false, 1.5), (UISize{1140, 1050}));
    EXPECT_EQ(M::settingsWindowContentSize(30, 20, true, 1), (UISize{0, 0}));
    EXPECT_EQ(M::settingsWindowMinSize(1.25), (UISize{800, 640}));
    EXPECT_EQ(M::detailSheetWidth(760, 1), 696);
    EXPECT_EQ(M::detailSheetWidth(500, 1), 460);
    EXPECT_EQ(M::detailSheetWidth(700, 1), 636);

    const M::ClampedLength sheet = M::detailSheetHeight(30, 1);
    EXPECT_EQ(sheet.value, 0);
    EXPECT_FALSE(sheet.nonNegative);
    const M::ClampedLength scroll = M::detailScrollHeight(500, 60, 40, 2, 12);
    EXPECT_EQ(scroll.value, 352);
    EXPECT_TRUE(scroll.nonNegative);

    EXPECT_EQ(M::HotkeyRecorder::panelSize(1, 300), (UISize{252, 290}));
    EXPECT_EQ(M::HotkeyRecorder::panelSize(1, 20), (UISize{1, 290}));
    EXPECT_EQ(M::HotkeyRecorder::panelSize(2, 3000), (UISize{920, 580}));

    EXPECT_EQ(M::Pairing::contentWidth(2000, true, 1), 700);
    EXPECT_EQ(M::Pairing::contentWidth(600, true, 1), 552);
    EXPECT_EQ(M::Pairing::contentWidth(600, false, 1), 700); // no screen: not known
    EXPECT_EQ(M::Pairing::contentWidth(0, true, 1), 700);
    EXPECT_EQ(M::Pairing::windowSize(600, 300, 1), (UISize{552, 300}));
    EXPECT_EQ(M::Pairing::windowSize(2000, 900, 1), (UISize{640, 380}));
    EXPECT_EQ(M::Pairing::fittedHeight(0, false, 1, 300, 300), 652);
    EXPECT_EQ(M::Pairing::fittedHeight(500, true, 1, 300, 300), 452);
    EXPECT_EQ(M::Pairing::fittedHeight(300, true, 1, 300, 300), 380);
    EXPECT_EQ(M::Pairing::fieldHeight(17, 1), 24);

    EXPECT_EQ(M::Welcome::windowSize(1000, 600, true, 1), (UISize{560, 552}));
    EXPECT_EQ(M::Welcome::windowSize(1000, 600, false, 1), (UISize{560, 640}));
    EXPECT_EQ(M::Welcome::minSize(1000, 900, true, 1), (UISize{560, 480}));

    EXPECT_EQ(M::centeredOffset(100, 33), 34); // 33.5 rounds away from zero
    EXPECT_EQ(M::centeredOffset(100, 40), 30);
    EXPECT_EQ(M::centeredOffset(100, 140), 0);
    EXPECT_EQ(M::rowSwitchHeight(30.2, 1).value, 31);
    EXPECT_EQ(M::rowSwitchHeight(10, 1.5).value, 36);
    EXPECT_EQ(M::rowSwitchHeight(10, 1.5).minimum, 36);
}

TEST(PixelAlignment, SquaresOfWholePixels) {
    EXPECT_EQ(pixelAlignedSquare({0, 0, 13.25, 13.25}, 2), (UIRect{0, 0, 13.5, 13.5}));
    EXPECT_EQ(pixelAlignedSquare({0, 0, 13.25, 13.25}, 1), (UIRect{0, 0, 13, 13}));
    EXPECT_EQ(pixelAlignedSquare({0, 0, 20, 12}, 2), (UIRect{4, 0, 12, 12}));
    EXPECT_EQ(pixelAlignedSquare({0, 0, 21, 12}, 2), (UIRect{4.5, 0, 12, 12}));
    EXPECT_EQ(pixelAlignedSquare({0, 0, 21, 12}, 1), (UIRect{5, 0, 12, 12})); // 4.5 -> 5
    EXPECT_EQ(pixelAlignedSquare({0.5, 0.5, 10.2, 3}, 0), (UIRect{0, 0, 11, 4}));
    EXPECT_EQ(pixelAlignedSquare({0.5, 0.5, 0, 3}, -1), (UIRect{}));
}

TEST(FocusRing, InsetByOneWithTheRadiusKeptInside) {
    EXPECT_EQ(focusRingShape({0, 0, 2, 10}, 4), std::nullopt);
    EXPECT_EQ(focusRingShape({0, 0, 40, 2}, 4), std::nullopt);
    EXPECT_EQ(focusRingShape({0, 0, 40, 20}, 12), (FocusRingShape{{1, 1, 38, 18}, 9}));
    EXPECT_EQ(focusRingShape({5, 5, 40, 20}, 4), (FocusRingShape{{6, 6, 38, 18}, 4}));
    EXPECT_EQ(focusRingShape({0, 0, 40, 20}, -3), (FocusRingShape{{1, 1, 38, 18}, 0}));
}

} // namespace
