#include "card/base/ResultCardPlacement.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace nerevo;
namespace P = nerevo::ResultCardPlacement;
using platform::DisplayMonitor;
using platform::Point;
using platform::Rect;
using platform::ScreenLayout;

namespace {

// One 1440 × 900 screen with a 25-point menu bar at its top (display y down).
ScreenLayout oneScreen() {
    return ScreenLayout({{"main", {0, 0, 1440, 900}, {0, 25, 1440, 875}, true}}, 1);
}

// Two screens side by side: 1280 × 800 primary at the left, 1024 × 768 at its right, tops level.
ScreenLayout twoScreens() {
    return ScreenLayout(
        {{"left", {0, 0, 1280, 800}, {}, true}, {"right", {1280, 0, 1024, 768}, {}, false}}, 1);
}

} // namespace

TEST(ResultCardPlacementTest, NextToASelection) {
    const ScreenLayout screens = oneScreen(); // visible frame y 0 … 875 (y up)
    const P::Size card{300, 200};
    struct Case {
        Rect selection;
        Point origin;
        const char* what;
    };
    for (const Case& c : std::vector<Case>{
             {{400, 500, 100, 20}, {300, 290}, "centred 10 below"},
             {{400, 100, 100, 20}, {300, 130}, "10 above the top edge when below is off screen"},
             {{400, 0, 100, 900}, {300, 667}, "a full-height selection ends 8 below the top"},
             {{1400, 500, 30, 20}, {1132, 290}, "kept 8 inside the right edge"},
             {{-5000, 500, 30, 20}, {8, 290}, "a midpoint on no screen takes the main screen"},
         }) {
        const Point at = P::origin(c.selection, card, {0, 0}, screens);
        EXPECT_DOUBLE_EQ(at.x, c.origin.x) << c.what;
        EXPECT_DOUBLE_EQ(at.y, c.origin.y) << c.what;
    }
}

TEST(ResultCardPlacementTest, AtThePointer) {
    const ScreenLayout screens = oneScreen();
    const P::Size card{300, 200};
    struct Case {
        std::optional<Rect> selection;
        Point anchor;
        Point origin;
        const char* what;
    };
    for (const Case& c : std::vector<Case>{
             {std::nullopt, {500, 600}, {514, 386}, "right of and below the pointer"},
             {Rect{400, 500, 0, 20}, {500, 600}, {514, 386}, "an insertion point counts as none"},
             {Rect{400, 500, 20, 0}, {500, 600}, {514, 386}, "no height counts as none"},
             {std::nullopt, {1400, 600}, {1086, 386}, "flips left at the right edge"},
             {std::nullopt, {1435, 600}, {1121, 386}, "flips left at the very edge"},
             {std::nullopt, {500, 100}, {514, 114}, "above the pointer near the bottom"},
             {std::nullopt, {500, 870}, {514, 656}, "below the pointer under the menu bar"},
         }) {
        const Point at = P::origin(c.selection, card, c.anchor, screens);
        EXPECT_DOUBLE_EQ(at.x, c.origin.x) << c.what;
        EXPECT_DOUBLE_EQ(at.y, c.origin.y) << c.what;
    }
    // A card wider than what is left on either side: 8 inside the left edge.
    EXPECT_DOUBLE_EQ(P::origin(std::nullopt, {1300, 200}, {200, 600}, screens).x, 8);
    // A card larger than the working area keeps its right and top margins.
    const Point huge = P::origin(std::nullopt, {1500, 1000}, {200, 600}, screens);
    EXPECT_DOUBLE_EQ(huge.x, 1440 - 1500 - 8);
    EXPECT_DOUBLE_EQ(huge.y, 875 - 1000 - 8);
}

TEST(ResultCardPlacementTest, ScreensSideBySide) {
    const ScreenLayout screens = twoScreens(); // right screen: x 1280 … 2304, y 32 … 800
    const P::Size card{300, 200};
    // The selection lies on the right screen: the card stays on it, 8 inside its right edge.
    Point at = P::origin(Rect{2200, 400, 90, 20}, card, {0, 0}, screens);
    EXPECT_DOUBLE_EQ(at.x, 2304 - 300 - 8);
    EXPECT_DOUBLE_EQ(at.y, 190);
    // The pointer on the shared edge belongs to the right screen, whose bottom is higher.
    at = P::origin(std::nullopt, card, {1280, 100}, screens);
    EXPECT_DOUBLE_EQ(at.x, 1294);
    EXPECT_DOUBLE_EQ(at.y, 114) << "above the pointer: below would leave the right screen";
    // The pointer in the top row of the left screen (y = its maxY) is on the left screen.
    at = P::origin(std::nullopt, card, {100, 800}, screens);
    EXPECT_DOUBLE_EQ(at.x, 114);
    EXPECT_DOUBLE_EQ(at.y, 586);

    EXPECT_EQ(P::screen({1280, 100}, screens)->name, "right");
    EXPECT_EQ(P::screen({-10, 100}, screens)->name, "left") << "no screen: the main one";
    EXPECT_EQ(P::screen({0, 0}, ScreenLayout()), nullptr);
}

TEST(ResultCardPlacementTest, WithoutAnyScreenTheWorkingAreaIs1440By900) {
    const Point at = P::origin(std::nullopt, {300, 200}, {1430, 10}, ScreenLayout());
    EXPECT_DOUBLE_EQ(at.x, 1116);
    EXPECT_DOUBLE_EQ(at.y, 24);
    const Point below = P::origin(Rect{100, 880, 50, 10}, {300, 200}, {}, ScreenLayout());
    EXPECT_DOUBLE_EQ(below.x, 8);
    EXPECT_DOUBLE_EQ(below.y, 670);
}

TEST(ResultCardPlacementTest, ResizeKeepsTheTopEdge) {
    const Rect panel{100, 400, 300, 200}; // top at 600
    const Rect visible{0, 0, 1440, 875};
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        P::Size requested;
        double scale;
        Rect frame;
        bool animated;
        const char* what;
    };
    for (const Case& c : std::vector<Case>{
             {{300, 250}, 1, {100, 350, 300, 250}, false, "a height change applies at once"},
             {{280, 250}, 1, {100, 350, 280, 250}, true, "a width change animates"},
             {{300.4, 250}, 1, {100, 350, 300.4, 250}, false, "under half a point: at once"},
             {{300, 0}, 1.5, {100, 510, 300, 90}, false, "0 gives 60 × s"},
             {{300, inf}, 1.5, {100, 510, 300, 90}, false, "infinity gives 60 × s"},
             {{300, nan}, 1.5, {100, 510, 300, 90}, false, "NaN gives 60 × s"},
             {{300, 40}, 1, {100, 540, 300, 60}, false, "at least 60 × s"},
             {{300, 900}, 1, {100, 40, 300, 560}, false, "at most the limit"},
             {{0, 250}, 1, {100, 350, 1, 250}, true, "a width of at least 1"},
         }) {
        const P::Resize r = P::resizeKeepingTop(panel, c.requested, c.scale, 560, visible);
        EXPECT_EQ(r.frame, c.frame) << c.what;
        EXPECT_EQ(r.animated, c.animated) << c.what;
    }
    // Never below the visible frame's bottom.
    EXPECT_EQ(P::resizeKeepingTop(panel, {300, 560}, 1, 560, Rect{0, 100, 1440, 775}).frame,
              (Rect{100, 100, 300, 560}));
    // A limit below 60 × s: 60 × s.
    EXPECT_DOUBLE_EQ(P::resizeKeepingTop(panel, {300, 500}, 1, 40, visible).frame.height, 60);
}
