#include "windows/TrayPanel.h"

#include "WindowsFixture.h"

using namespace nerevo;
using namespace nerevo::test;
using namespace std::chrono_literals;

namespace {

// One 1280 x 800 screen whose top 30 points a panel covers.
platform::ScreenLayout oneScreen(double height = 800) {
    platform::DisplayMonitor monitor;
    monitor.name = "main";
    monitor.bounds = {0, 0, 1280, height};
    monitor.workArea = {0, 30, 1280, height - 30};
    monitor.primary = true;
    return platform::ScreenLayout({monitor}, 1);
}

} // namespace

// Global points, y up: the panel hangs 4 pt under the anchor with the right edges aligned, and
// is pulled 8 pt inside the visible frame left, then right, then at the bottom only.
TEST(TrayPopoverPlacementTest, UnderTheAnchorWithinTheVisibleFrame) {
    struct Case {
        const char* what;
        platform::Size panel;
        std::optional<platform::Rect> anchor;
        double screenHeight;
        platform::Point origin;
    };
    for (const Case& c : std::vector<Case>{
             {"middle", {388, 400}, platform::Rect{600, 770, 24, 24}, 800, {236, 366}},
             {"right edge", {388, 400}, platform::Rect{1270, 770, 10, 24}, 800, {884, 366}},
             {"left edge", {388, 400}, platform::Rect{0, 770, 24, 24}, 800, {8, 366}},
             {"short screen", {388, 600}, platform::Rect{600, 470, 24, 24}, 500, {236, 8}},
             {"wider than the screen",
              {1300, 300},
              platform::Rect{600, 770, 24, 24},
              800,
              {-28, 466}},
             {"zero-size anchor", {388, 400}, platform::Rect{700, 700, 0, 0}, 800, {312, 296}},
             {"no anchor: centred", {388, 400}, std::nullopt, 800, {446, 185}},
         }) {
        EXPECT_EQ(TrayPopoverPlacement::origin(c.panel, c.anchor, oneScreen(c.screenHeight)),
                  c.origin)
            << c.what;
    }
    // Without screens nothing is clamped.
    EXPECT_EQ(TrayPopoverPlacement::origin({388, 400}, platform::Rect{0, 10, 24, 24}, {}),
              (platform::Point{-364, -394}));
}

class TrayPopoverPanelTest : public ControlsTest {
protected:
    platform::fake::ManualClock clock;
};

// A loss of focus within 0.25 s of arming is the opening click's; after that it closes.
TEST_F(TrayPopoverPanelTest, FocusLossReportedOnlyAfterTheGrace) {
    TrayPopoverPanel panel(QSize(100, 100), clock);
    int resigned = 0;
    panel.onResignKey = [&] { ++resigned; };
    panel.resignKey();
    EXPECT_EQ(resigned, 1) << "never armed";
    for (const auto& [after, reported] :
         std::vector<std::pair<std::chrono::milliseconds, int>>{{0ms, 0}, {250ms, 0}, {260ms, 1}}) {
        resigned = 0;
        panel.arm();
        clock.advance(after);
        panel.resignKey();
        EXPECT_EQ(resigned, reported) << after.count() << " ms";
    }
}

// Esc is taken by the panel with or without a handler; other keys pass on.
TEST_F(TrayPopoverPanelTest, EscapeConsumedAndCancels) {
    TrayPopoverPanel panel(QSize(100, 100), clock);
    EXPECT_TRUE(press(&panel, Qt::Key_Escape));
    int cancelled = 0;
    panel.onCancel = [&] { ++cancelled; };
    EXPECT_TRUE(press(&panel, Qt::Key_Escape));
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(press(&panel, Qt::Key_A));
    EXPECT_EQ(cancelled, 1);
}

// A hairline keeps the colour it was made with through appearance changes.
TEST_F(TrayPopoverPanelTest, HairlineKeepsItsColourInBothAppearances) {
    TrayHairline line(SettingsTheme::paperLine());
    line.resize(20, 1);
    for (Appearance appearance : {Appearance::light, Appearance::dark, Appearance::light}) {
        AppAppearance::shared().setApplicationAppearance(appearance);
        const QImage image = render(&line);
        EXPECT_EQ(image.pixel(10, 0), opaque(SettingsTheme::paperLine()));
    }
    TrayHairline soft;
    soft.resize(20, 1);
    EXPECT_EQ(render(&soft).pixel(10, 0), opaque(SettingsTheme::paperLineSoft()));
}
