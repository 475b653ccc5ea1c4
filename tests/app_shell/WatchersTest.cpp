// The screens, the desktop's appearance and the accessibility permission under a running
// program, and the tray icon's look that follows them.

#include "ShellFixture.h"
#include "settings/SettingsWindow.h"
#include "ui/AppAppearance.h"
#include "ui/PaperRowView.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;

namespace {

// The origin stays at 0,0 for each screen made here, so two of them overlap. That does no harm, as
// the signature holds sizes and scales but no positions.
platform::Screen screen(double width, double height, double scale) {
    platform::Screen s;
    s.frame = {0, 0, width, height};
    s.scale = scale;
    return s;
}

// Bounds are in display pixels and one scale applies to the whole layout: 2560x1600 at scale 2
// reads as 1280x800 points.
platform::ScreenLayout layout(std::vector<platform::Rect> monitors, double scale) {
    std::vector<platform::DisplayMonitor> displays;
    for (const platform::Rect& bounds : monitors) {
        // The braces are evaluated before the push, so the first monitor gets the name "m0" and
        // true in the last field, and later ones get "m1" and up with false.
        displays.push_back({"m" + std::to_string(displays.size()), bounds, {}, displays.empty()});
    }
    return platform::ScreenLayout(displays, scale);
}

// The tooltips are compared whole, version included, so a new version number or wording has to be
// changed here too.
const std::string kRunning = "禾鸢 v0.1.0 · 运行中｜选中股票名，一眼看行情";
const std::string kPaused = "禾鸢 v0.1.0 · 已暂停｜选中股票名，一眼看行情";
const std::string kUntrusted =
    "禾鸢 v0.1.0 · 辅助功能未开启（右键 → 控制台）｜选中股票名，一眼看行情";

} // namespace

TEST(WatchersTest, TheScreenSignatureNamesEachScreensPointsAndScale) {
    struct Case {
        std::vector<platform::Screen> screens;
        const char* signature;
    };
    // Sizes are cut to whole points, not rounded: 1279.9 gives 1279 and 799.5 gives 799. The scale
    // has two decimals, so a third reads 0.33. No screens give an empty signature.
    const Case cases[] = {
        {{screen(1512, 982, 2), screen(1920, 1080, 1)}, "1512x982@2.00,1920x1080@1.00"},
        {{screen(1279.9, 799.5, 1.25)}, "1279x799@1.25"},
        {{screen(1440, 900, 1.0 / 3)}, "1440x900@0.33"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppDelegate::screenSignature(c.screens), c.signature);
    }
}

TEST(WatchersTest, OnlyAChangedSignatureIsLogged) {
    test::ShellFixture shell;
    // The layout is set before the start because the start itself takes the first signature and
    // logs it as the state.
    shell.screens.setLayout(layout({{0, 0, 1280, 800}}, 1));
    AppDelegate& delegate = shell.start();
    EXPECT_EQ(delegate.screenWatchSignature(), "1280x800@1.00");
    const auto state = shell.journal.logLines("nv.ui.dpi.state");
    ASSERT_EQ(state.size(), 1u);
    EXPECT_NE(state[0].find("screens=1  signature=1280x800@1.00"), std::string::npos) << state[0];

    // Nothing changed since the start, so the handler finds the same signature and writes no line.
    delegate.handleScreenParametersChange();
    EXPECT_TRUE(shell.journal.logLines("nv.ui.dpi.changed").empty());

    // At scale 2 the monitors become 1280x800 and 960x540 points. The first screen keeps its size
    // in points and differs just in its scale, which is enough to count as a change.
    shell.screens.setLayout(layout({{0, 0, 2560, 1600}, {2560, 0, 1920, 1080}}, 2));
    delegate.handleScreenParametersChange();
    // The second call compares with the signature the first one stored, so one change gives one
    // line.
    delegate.handleScreenParametersChange();
    const auto changed = shell.journal.logLines("nv.ui.dpi.changed");
    ASSERT_EQ(changed.size(), 1u);
    // The match ends at "windows=", which leaves the number after it unchecked.
    EXPECT_NE(changed[0].find("from=1280x800@1.00  to=1280x800@2.00,960x540@2.00  windows="),
              std::string::npos)
        << changed[0];
    EXPECT_EQ(delegate.screenWatchSignature(), "1280x800@2.00,960x540@2.00");
}

TEST(WatchersTest, RevokingAndGrantingTheTrustIsSeenAtTheNextCheck) {
    test::ShellFixture shell;
    AppDelegate& delegate = shell.start();
    EXPECT_EQ(shell.statusItem->toolTip(), kRunning);
    ASSERT_TRUE(delegate.copyMonitor().isWatching());

    shell.accessibility.setTrusted(false);
    // The trust is polled every five seconds of the fixture's clock. At 4.9 s the old answer still
    // stands, and the 100 ms below complete the period.
    shell.advance(4900ms);
    EXPECT_TRUE(delegate.lastTrusted());
    EXPECT_EQ(shell.card->dismissals, 0);
    shell.advance(100ms);
    EXPECT_FALSE(delegate.lastTrusted());
    // One revocation does all of this in a single check: it dismisses the card once, stops the
    // copy monitor, and changes the summary and the tooltip.
    EXPECT_EQ(shell.card->dismissals, 1);
    EXPECT_FALSE(delegate.copyMonitor().isWatching());
    EXPECT_EQ(delegate.lastSelectionSummary(), "辅助功能已撤销，暂不取词");
    EXPECT_EQ(shell.statusItem->toolTip(), kUntrusted);
    const auto revoked = shell.journal.logLines("nv.cap.permission.fail");
    ASSERT_EQ(revoked.size(), 1u);
    EXPECT_NE(revoked[0].find("code=cap_accessibility_revoked  msg=\"辅助功能已撤销，暂停取词。\""),
              std::string::npos)
        << revoked[0];

    // Granted again while paused: capture stays stopped.
    delegate.togglePause();
    // The pause has to come first. Regained trust would otherwise restart the monitor, and the
    // test could not tell the two conditions apart.
    shell.accessibility.setTrusted(true);
    shell.advance(5s);
    EXPECT_TRUE(delegate.lastTrusted());
    EXPECT_FALSE(delegate.copyMonitor().isWatching());
    EXPECT_EQ(delegate.lastSelectionSummary(), "辅助功能已恢复，重新开始监听");
    EXPECT_EQ(shell.statusItem->toolTip(), kPaused);
    EXPECT_EQ(shell.journal.logLines("nv.cap.permission.ok").size(), 1u);
    // Three more checks fall into these 15 seconds. They find the trust unchanged, so the count of
    // log lines stays at one.
    shell.advance(15s);
    EXPECT_EQ(shell.journal.logLines("nv.cap.permission.ok").size(), 1u);

    // With the trust back, ending the pause is all that is lacking, and the monitor watches again
    // at once, without waiting for a check.
    delegate.togglePause();
    EXPECT_TRUE(delegate.copyMonitor().isWatching());
    EXPECT_EQ(shell.statusItem->toolTip(), kRunning);
}

TEST(WatchersTest, AChangedTrustIsReadAgainByAnOpenSettingsWindow) {
    test::ShellFixture shell;
    AppDelegate& delegate = shell.start();
    delegate.settingsWiring().openSettingsWindow();
    // The reference is into the open window, so the window has to stay until the last label is
    // read.
    const SettingsControls& controls = delegate.settingsWiring().settingsWindow()->controls();
    ASSERT_EQ(controls.permissionLabel->text(), "已开启");

    shell.accessibility.setTrusted(false);
    // One full polling period. The test does not touch the window: the labels change because the
    // check that notices the trust also has the window read it again.
    shell.advance(5s);
    EXPECT_EQ(controls.permissionLabel->text(), "未开启");
    EXPECT_EQ(controls.statusValueLabel->text(), "需授权");
    shell.accessibility.setTrusted(true);
    shell.advance(5s);
    EXPECT_EQ(controls.permissionLabel->text(), "已开启");
    delegate.settingsWiring().window()->closeWindow();
}

TEST(WatchersTest, WhereTheDesktopTellsOfTrustChangesTheyAreSeenAtOnce) {
    test::ShellFixture shell;
    // Set before the start, so that the program finds a desktop that tells of changes when it sets
    // up its watching.
    shell.accessibility.setTellsTrust(true);
    AppDelegate& delegate = shell.start();
    shell.accessibility.setTrusted(false);
    // Far less than the five seconds of the polling, so a change seen by now must have been told
    // and not polled.
    shell.advance(10ms);
    EXPECT_FALSE(delegate.lastTrusted());
    EXPECT_FALSE(delegate.copyMonitor().isWatching());
    EXPECT_EQ(shell.statusItem->toolTip(), kUntrusted);
    shell.accessibility.setTrusted(true);
    shell.advance(10ms);
    EXPECT_TRUE(delegate.lastTrusted());
    EXPECT_TRUE(delegate.copyMonitor().isWatching());
    EXPECT_EQ(shell.journal.logLines("nv.cap.permission.ok").size(), 1u);
}

TEST(WatchersTest, APausedIconIsADimmedMaskAndResumingBringsTheLogoBack) {
    test::ShellFixture shell;
    AppDelegate& delegate = shell.start();
    const platform::StatusItemImage logo = shell.statusItem->image();
    // The renditions are indexed below, hence the assertion. The first is 18 pixels wide and the
    // last 54, three times that.
    ASSERT_EQ(logo.renditions.size(), 3u);
    EXPECT_EQ(logo.renditions[0].width, 18);
    EXPECT_EQ(logo.renditions[2].width, 54);
    EXPECT_FALSE(logo.isTemplate);
    EXPECT_FALSE(shell.statusItem->dimmed());

    delegate.togglePause();
    // The image and the dimming are two separate states of the item, and a pause has to set both.
    EXPECT_TRUE(shell.statusItem->image().isTemplate);
    EXPECT_TRUE(shell.statusItem->dimmed());
    EXPECT_EQ(shell.statusItem->toolTip(), kPaused);

    delegate.togglePause();
    // The whole image is compared with the one from before the pause, so a different logo that is
    // merely no mask would fail.
    EXPECT_EQ(shell.statusItem->image(), logo);
    EXPECT_FALSE(shell.statusItem->dimmed());
}

TEST(WatchersTest, TheLogoFollowsTheDesktopsThemeWhateverTheProgramsAppearance) {
    for (const char* appearance : {"system", "light"}) {
        SCOPED_TRACE(appearance);
        test::ShellFixture shell;
        // The delegate is made but not launched yet, so that the stored appearance is in place
        // when the launch reads it.
        AppDelegate& delegate = shell.make();
        delegate.settingsStore().update(
            [appearance](AppSettings& record) { record.appearance = appearance; });
        delegate.applicationDidFinishLaunching();
        const platform::StatusItemImage light = shell.statusItem->image();

        shell.systemAppearance->setDark(true);
        const platform::StatusItemImage dark = shell.statusItem->image();
        EXPECT_NE(dark, light);
        EXPECT_FALSE(dark.isTemplate);
        // Both sides are truth values. With "system" the program turns dark along with the
        // desktop; with "light" it stays light, although the logo above has changed in both cases.
        EXPECT_EQ(AppAppearance::shared().effective() == Appearance::dark,
                  std::string(appearance) == "system");

        shell.systemAppearance->setDark(false);
        // Returning to the light desktop has to give the first image again, not just one that
        // differs from the dark.
        EXPECT_EQ(shell.statusItem->image(), light);
    }
}
