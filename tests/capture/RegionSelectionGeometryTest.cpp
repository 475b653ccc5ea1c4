/*
 * Checks how a drag between two points becomes a selection rectangle, and where the dimming,
 * border, size label and hint around it go. The functions take and return plain values, so the
 * tests need no window and share no state. The y axis points up: a larger y lies higher in the
 * view.
 */
#include "capture/RegionSelectionGeometry.h"

#include <gtest/gtest.h>

using namespace nerevo;
using platform::Point;
using platform::Rect;
namespace G = RegionSelectionGeometry;

TEST(RegionSelectionGeometry, DragsThatFinishAndDragsThatCancel) {
    struct Case {
        Point from, to;
        bool finishes;
    };
    const Case cases[] = {
        {{100, 100}, {100, 100}, false}, // a click
        {{100, 100}, {105, 140}, false}, // 5 points wide
        {{100, 100}, {140, 95}, false},  // 5 points high
        {{100, 100}, {106, 106}, true},  {{106, 106}, {100, 100}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(G::finishes(G::selectionRect(c.from, c.to)), c.finishes)
            << c.to.x - c.from.x << " × " << c.to.y - c.from.y;
    }
    EXPECT_EQ(G::selectionRect({300, 50}, {20, 250}), G::selectionRect({20, 250}, {300, 50}));
    EXPECT_EQ(G::selectionRect({300, 50}, {20, 250}), (Rect{20, 50, 280, 200}));
    EXPECT_FALSE(G::isShown({10, 10, 0.5, 20}));
    EXPECT_TRUE(G::isShown({10, 10, 1, 1}));
}

// The bands come in the order above, below, left, right. The side bands are only as tall as the
// selection, so nothing is dimmed twice.
TEST(RegionSelectionGeometry, DimmingAroundTheSelection) {
    const Rect bounds{0, 0, 1000, 800};
    EXPECT_EQ(
        G::dimBands(bounds, {100, 200, 300, 100}),
        (std::vector<Rect>{
            {0, 300, 1000, 500}, {0, 0, 1000, 200}, {0, 200, 100, 100}, {400, 200, 600, 100}}));
    // Touching the left and bottom edges: those bands have no area and are left out.
    EXPECT_EQ(G::dimBands(bounds, {0, 0, 300, 100}),
              (std::vector<Rect>{{0, 100, 1000, 700}, {300, 0, 700, 100}}));
}

// The path moves in by half the line width, 0.25 here, because a stroke is centred on its path. An
// unknown scale counts as 2.
TEST(RegionSelectionGeometry, BorderIsOneDevicePixelInside) {
    EXPECT_EQ(G::borderWidth(2.0), 0.5);
    EXPECT_EQ(G::borderWidth(1.0), 1.0);
    EXPECT_EQ(G::borderWidth(std::nullopt), 0.5);
    EXPECT_EQ(G::borderPath({10, 20, 100, 50}, 0.5), (Rect{10.25, 20.25, 99.5, 49.5}));
}

TEST(RegionSelectionGeometry, SizeLabelAndWhereItGoes) {
    EXPECT_EQ(G::sizeLabel({3.7, 1.2, 320.9, 180.99}), "320 × 180");
    const Rect bounds{0, 0, 1000, 800};
    const G::Size text{50, 14};
    struct Case {
        const char* name;
        Rect selection;
        Rect badge;
    };
    // Padding of 6 and 3 makes the badge 62 × 20, right-aligned at 400 - 62 = 338. Where 30 - 62
    // would leave the view, it starts 6 from the selection's left. With the bottom at -20 it hangs
    // 4 under the top edge: 180 - 4 - 20 = 156.
    const Case cases[] = {
        {"inside the lower-right corner", {100, 100, 300, 200}, {338, 106, 62, 20}},
        {"left edge: 6 inside the rectangle's left", {0, 100, 30, 200}, {6, 106, 62, 20}},
        {"below the view: under the top edge", {100, -20, 300, 200}, {338, 156, 62, 20}},
    };
    for (const Case& c : cases) {
        const G::Label label = G::label(bounds, c.selection, text);
        EXPECT_EQ(label.badge, c.badge) << c.name;
        EXPECT_EQ(label.text, (Point{c.badge.x + 6, c.badge.y + 3})) << c.name;
    }
}

// The scale multiplies margin and padding (24, 16 and 8 become 48, 32 and 16) but not the corner
// radius.
TEST(RegionSelectionGeometry, HintPillNearTheTop) {
    const G::Hint wide = G::hint({0, 0, 1440, 900}, 400, 35, 1);
    EXPECT_EQ(wide.pill, (Rect{504, 900 - 24 - 51, 432, 51}));
    EXPECT_EQ(wide.text, (Rect{520, 833, 400, 35}));
    EXPECT_EQ(wide.cornerRadius, 6);
    // Narrower than the text: the full width, the text cut by the toolkit.
    const G::Hint narrow = G::hint({0, 0, 300, 600}, 400, 35, 2);
    EXPECT_EQ(narrow.pill, (Rect{0, 600 - 48 - 67, 300, 67}));
    EXPECT_EQ(narrow.text.width, 300 - 64);
    EXPECT_EQ(narrow.cornerRadius, 6);
}
