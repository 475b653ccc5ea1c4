#include "card/base/PinnedCardGeometry.h"
#include "card/base/PinnedCardKeyRouter.h"
#include "ui/base/PaperKeys.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace nerevo;
using D = nerevo::PinnedCardKeyDecision;
namespace K = nerevo::PaperKey;

TEST(PinnedCardGeometryTest, ClampTreatsAnUpperBoundBelowTheLowerAsTheLower) {
    struct Case {
        double value, lower, upper, expected;
    };
    for (const Case& c : std::vector<Case>{{50, 120, 400, 120},
                                           {250, 120, 400, 250},
                                           {900, 120, 400, 400},
                                           {900, 120, 80, 120},
                                           {10, 120, 80, 120},
                                           {120, 120, 120, 120}}) {
        EXPECT_EQ(PinnedCardGeometry::clamp(c.value, c.lower, c.upper), c.expected)
            << c.value << " in " << c.lower << "…" << c.upper;
    }
    EXPECT_EQ(PinnedCardGeometry::clamp(std::numeric_limits<double>::infinity(), 120, 400), 400);
}

namespace {

using platform::Rect;

// In display coordinates: y down. The visible frame leaves a 25-pixel bar at the top.
platform::ScreenLayout sideBySide() {
    return platform::ScreenLayout({{"left", {0, 0, 1440, 900}, {0, 25, 1440, 875}, true},
                                   {"right", {1440, 0, 1280, 800}, {1440, 0, 1280, 800}, false}},
                                  1);
}

} // namespace

TEST(PinnedCardGeometryTest, VisibleFrameOfTheScreenTheCardMeets) {
    const platform::ScreenLayout screens = sideBySide();
    const Rect left = screens.screens()[0].visibleFrame;
    const Rect right = screens.screens()[1].visibleFrame;
    EXPECT_EQ(PinnedCardGeometry::visibleFrame({1500, 100, 240, 300}, screens), right);
    // Across the shared edge: the first screen in the list that it meets.
    EXPECT_EQ(PinnedCardGeometry::visibleFrame({1400, 100, 240, 300}, screens), left);
    // Off every screen: the main one.
    EXPECT_EQ(PinnedCardGeometry::visibleFrame({5000, 5000, 240, 300}, screens), left);
    EXPECT_EQ(PinnedCardGeometry::visibleFrame({0, 0, 240, 300}, {}), Rect(0, 0, 1440, 900));
}

TEST(PinnedCardGeometryTest, SizeBoundsAndWidths) {
    const Rect visible{0, 0, 1440, 875};
    const auto pages = PinnedCardGeometry::sizeBounds(visible, 1, std::nullopt);
    EXPECT_EQ(pages.width(240), 240);
    EXPECT_EQ(pages.width(150), 200);
    EXPECT_EQ(pages.width(5000), 1424);
    EXPECT_EQ(pages.minHeight, 120);
    EXPECT_EQ(pages.height(60), 120);
    EXPECT_EQ(pages.height(2000), 859);
    const auto scroll = PinnedCardGeometry::sizeBounds(visible, 2, 90);
    EXPECT_EQ(scroll.minWidth, 400);
    EXPECT_EQ(scroll.minHeight, 64 + 90);
    // A screen smaller than the least size: the least size.
    const auto tiny = PinnedCardGeometry::sizeBounds({0, 0, 150, 100}, 1, std::nullopt);
    EXPECT_EQ(tiny.width(250), 200);
    EXPECT_EQ(tiny.height(400), 120);
}

TEST(PinnedCardGeometryTest, PlacedWhereTheSourceWasInsideTheScreen) {
    const Rect v{0, 0, 1440, 875}; // y up
    struct Case {
        Rect source;
        double width, height;
        Rect expected;
        const char* what;
    };
    for (const Case& c : std::vector<Case>{
             {{300, 400, 240, 300}, 240, 320, {300, 380, 240, 320}, "the top edge stays"},
             {{300, -200, 240, 300}, 240, 300, {300, 8, 240, 300}, "bottom edge: moved up"},
             {{300, 700, 240, 300}, 240, 300, {300, 567, 240, 300}, "top edge kept 8 below"},
             {{1400, 400, 240, 300}, 240, 300, {1192, 400, 240, 300}, "right edge"},
             {{-50, 400, 240, 300}, 240, 300, {8, 400, 240, 300}, "left edge"},
             {{100, 400, 240, 300}, 1500, 300, {8, 400, 1500, 300}, "wider than the screen"},
         }) {
        EXPECT_EQ(PinnedCardGeometry::placedFrame(c.source, c.width, c.height, v), c.expected)
            << c.what;
    }
}

TEST(PinnedCardKeyRouterTest, RoutesInTheHandlersOrder) {
    constexpr std::uint16_t kA = 0;
    struct Case {
        std::uint32_t key;
        bool option, shift, command, control;
        std::optional<std::string> characters;
        bool synthetic;
        D expected;
        const char* what;
    };
    const std::string ret = "\r";
    for (const Case& c : std::vector<Case>{
             {K::returnKey, true, false, false, false, ret, false, D::remote(RemoteAction::open),
              "Option-Return"},
             {K::keypadEnter, true, false, false, false, ret, false, D::remote(RemoteAction::open),
              "Option-Enter"},
             {K::returnKey, true, true, false, false, ret, false, D::remote(RemoteAction::hint),
              "Shift-Option-Return"},
             {K::returnKey, true, false, true, false, ret, false, D::unhandled(),
              "Command-Option-Return"},
             {K::returnKey, true, false, false, true, ret, false, D::unhandled(),
              "Control-Option-Return"},
             {K::returnKey, false, true, false, false, ret, false, D::confirm(), "Shift-Return"},
             {K::keypadEnter, false, false, false, false, ret, false, D::confirm(), "Enter"},
             {K::returnKey, false, false, false, true, ret, false, D::unhandled(),
              "Control-Return"},
             {29, false, false, false, false, "0", false, D::digitKey(10), "0 is ten"},
             {20, false, false, false, false, "3", false, D::digitKey(3), "3"},
             {20, false, false, true, false, "3", false, D::unhandled(), "Command-3"},
             {kA, false, false, false, false, "a", false, D::unhandled(), "a letter"},
             {24, false, false, false, false, "+", false, D::unhandled(), "+"},
             {27, false, false, false, false, "-", false, D::unhandled(), "-"},
             {20, false, false, false, false, "３", false, D::unhandled(), "full-width 3"},
             {20, false, false, false, false, "33", false, D::unhandled(), "two characters"},
             {20, false, false, false, false, std::nullopt, false, D::unhandled(), "no characters"},
             {K::returnKey, true, false, false, false, ret, true, D::synthetic(),
              "synthetic first"},
         }) {
        EXPECT_EQ(PinnedCardKeyRouter::route(std::uint16_t(c.key), c.option, c.shift, c.command,
                                             c.control, c.characters, c.synthetic),
                  c.expected)
            << c.what;
    }
}

TEST(PinnedCardKeyRouterTest, DecisionsCompareTheirOwnPayloadOnly) {
    EXPECT_NE(D::remote(RemoteAction::open), D::remote(RemoteAction::hint));
    EXPECT_NE(D::digitKey(1), D::digitKey(2));
    EXPECT_NE(D::digitKey(1), D::confirm());
    D confirm = D::confirm();
    confirm.digit = 4;
    EXPECT_EQ(confirm, D::confirm());
}
