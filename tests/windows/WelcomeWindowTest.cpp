/*
 * Drives the welcome window through sources that read the fixture's own members, so a test changes
 * a member and then refreshes the window to see the effect. Close, demo and settings callbacks
 * write to one shared event list, which makes their order checkable. The tests cover the list of
 * installed applications, the permission card, the date line, sizing against the screen, text
 * placement and the ways to close. Pictures for viewing by eye are written last.
 */
#include "WindowsFixture.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperQtBridge.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"
#include "windows/WelcomeWindowController.h"

#include <QAbstractButton>
#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <ctime>
#include <set>

using namespace nerevo;
using namespace nerevo::test;

namespace {

CustomJumpApp customApp(std::string bundleID, std::string title) {
    CustomJumpApp app;
    app.bundleID = std::move(bundleID);
    app.title = std::move(title);
    return app;
}

} // namespace

class WelcomeWindowTest : public ControlsTest {
protected:
    // Builds a controller whose sources and callbacks hold the fixture's this pointer, so it must
    // not outlive the test that made it.
    std::unique_ptr<WelcomeWindowController> welcome(double scale = 1) {
        WelcomeWindowController::Sources sources;
        // Copies the settings at each call, so a later change to the member is seen the next time
        // the window asks, while a record already handed out stays as it was.
        sources.settings = [this] { return std::make_shared<const AppSettings>(settings); };
        sources.isTrusted = [this] { return trusted; };
        sources.isInstalled = [this](const JumpProbe::Target& target) {
            return installed.count(target.bundleIdentifier) > 0;
        };
        sources.requestTrust = [this] { ++systemAsked; };
        sources.clock = &clock;
        auto controller = std::make_unique<WelcomeWindowController>(scale, std::move(sources));
        controller->onClose = [this] { events.push_back("close"); };
        // Takes the raw pointer because the unique_ptr is moved out on return, while the
        // controller itself stays where it is. The event text records whether the window was still
        // open, so a link that acts before closing fails the comparison of events.
        controller->onTryDemo = [this, c = controller.get()] {
            events.push_back(c->window()->isVisible() ? "demo while open" : "demo");
        };
        controller->onOpenSettings = [this, c = controller.get()] {
            events.push_back(c->window()->isVisible() ? "settings while open" : "settings");
        };
        return controller;
    }

    AppSettings settings;
    bool trusted = true;
    // The bundle identifiers that count as installed; anything absent is reported as not
    // installed.
    std::set<std::string> installed;
    // Counts the requests that reach the system, as opposed to those an owner's callback takes
    // over.
    int systemAsked = 0;
    std::vector<std::string> events;
    platform::fake::ManualClock clock;
};

TEST_F(WelcomeWindowTest, TheInstalledApplicationsAreListedOnceInOrder) {
    using JumpProbe::emTarget;
    using JumpProbe::thsTarget;
    struct Case {
        std::vector<CustomJumpApp> custom;
        std::set<std::string> installed;
        std::string text;
    };
    // Built-in applications come first in a fixed order, 同花顺 before 东方财富, and the user's own
    // follow. An application of the user's that is not installed is left out, and when nothing is
    // left the fallback text appears. In the fourth case both applications titled 同花顺 are
    // installed, yet the title is printed once.
    const Case cases[] = {
        {{}, {}, WelcomeWindowController::kNoAppsText},
        {{customApp("org.x.a", "A 行情")}, {}, WelcomeWindowController::kNoAppsText},
        {{}, {emTarget.bundleIdentifier, thsTarget.bundleIdentifier}, "同花顺、东方财富"},
        // A user's application titled like a built-in one is listed once.
        {{customApp("org.x.ths", "同花顺"), customApp("org.x.a", "A 行情")},
         {thsTarget.bundleIdentifier, "org.x.ths", "org.x.a"},
         "同花顺、A 行情"},
        {{customApp("org.x.a", "A 行情")},
         {"org.x.a", emTarget.bundleIdentifier},
         "东方财富、A 行情"},
    };
    for (const Case& c : cases) {
        AppSettings record;
        record.customApps = c.custom;
        EXPECT_EQ(WelcomeWindowController::appsText(record,
                                                    [&](const JumpProbe::Target& t) {
                                                        return c.installed.count(
                                                                   t.bundleIdentifier) > 0;
                                                    }),
                  c.text);
    }
    // The window reads the settings and the installed test anew on each refresh.
    auto w = welcome();
    EXPECT_EQ(w->appsLabel()->text().toStdString(), WelcomeWindowController::kNoAppsText);
    // Changing the set alone does not alter the label; the new name appears with the refresh that
    // follows.
    installed = {thsTarget.bundleIdentifier};
    w->refresh();
    EXPECT_EQ(w->appsLabel()->text(), QStringLiteral("同花顺"));
}

// Trust is read when the window is built, on refresh() and when the application becomes active.
// isHidden() looks at the card's own flag, so the answer does not depend on whether the window
// around it is visible.
TEST_F(WelcomeWindowTest, ThePermissionCardFollowsTrustAtEachActivation) {
    trusted = true;
    auto w = welcome();
    w->showWindow();
    EXPECT_TRUE(w->permissionCard()->isHidden());
    EXPECT_EQ(w->permissionTitle()->text(), QStringLiteral("辅助功能：已开启"));

    trusted = false;
    w->refresh();
    EXPECT_FALSE(w->permissionCard()->isHidden());
    EXPECT_EQ(w->permissionTitle()->text(), QStringLiteral("还差一步：给我「辅助功能」权限"));
    // U+2028 is a line separator, a break inside one paragraph. Matching across it pins the place
    // where the hint breaks as well as the words on either side.
    EXPECT_TRUE(w->permissionHint()->text().contains(QStringLiteral("不用重启。\u2028框选识别")));

    // Granted in the desktop's settings: the card goes when the program becomes active again.
    trusted = true;
    // The signal is emitted by hand, since no real change of focus happens here. Trust is already
    // granted at this point, so the card staying up shows that becoming inactive does not trigger
    // a new reading.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(w->permissionCard()->isHidden());
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(w->permissionCard()->isHidden());
}

// With no owner callback the link falls back to the system request. Once onRequestPermission is
// set it replaces that request instead of adding to it, which is why systemAsked stays at 1 after
// the second tap.
TEST_F(WelcomeWindowTest, TheAuthorizeLinkAsksTheOwnerElseTheSystem) {
    trusted = false;
    auto w = welcome();
    w->authorizeLink()->onTap();
    EXPECT_EQ(systemAsked, 1);
    int ownerAsked = 0;
    w->onRequestPermission = [&] { ++ownerAsked; };
    w->authorizeLink()->onTap();
    EXPECT_EQ(ownerAsked, 1);
    EXPECT_EQ(systemAsked, 1);
}

TEST_F(WelcomeWindowTest, TheDateLineIsTodayInTheLocalZone) {
    // Kept so that the zone can be put back at the end, as the environment is shared by the whole
    // process. The checks in between are EXPECTs, which do not leave the test early, so the
    // restoring lines are reached even when one fails.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Asia/Shanghai");
    ::tzset();
    // 1767196800 is midnight of 2026-01-01 in Shanghai, so this is 23:00 on the last day of 2025.
    // Two hours later it is 01:00 on the new day there, but still 31 December in UTC, so a date
    // taken in UTC would fail the second check.
    clock.setNow(std::chrono::system_clock::time_point(std::chrono::seconds(1767196800 - 3600)));
    auto w = welcome();
    EXPECT_EQ(w->dateLabel()->text(), QStringLiteral("2025-12-31 · 第一次见面"));
    clock.advance(std::chrono::hours(2));
    w->refresh();
    EXPECT_EQ(w->dateLabel()->text(), QStringLiteral("2026-01-01 · 第一次见面"));
    // A null array means TZ was not set at all, which differs from being set to an empty value, so
    // the variable is removed in that case.
    zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
    ::tzset();
}

// 560 wide at scale 1 and as tall as its page in this desktop's fonts: the page neither scrolls
// nor leaves a band empty above the footer, with the permission card and without it. At scale 2
// it is held 48 points inside the screen's visible area and the page scrolls.
TEST_F(WelcomeWindowTest, TheWindowIsSizedToItsPageWithinTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(area.height(), 760) << "the test screen is too short for the page at scale 1";
    // The page's last row ends the bottom inset (24) above the visible area's end.
    const auto pageFits = [](WelcomeWindowController& w) {
        // A scroll maximum of 0 shows the page is not cut off, and the distance from the page's
        // end to the viewport's end shows no empty band is left. Both are needed, because a window
        // that is too tall would pass the first check alone.
        auto* scroll = w.window()->findChild<PaperDialogScrollView*>();
        const QWidget* page = scroll->contentView();
        const int end = page->mapTo(scroll->viewport(), QPoint(0, page->height())).y();
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        EXPECT_NEAR(scroll->viewport()->height() - end, 24, 1);
    };
    for (const bool card : {true, false}) {
        SCOPED_TRACE(card ? "with the permission card" : "without it");
        trusted = !card;
        auto w = welcome();
        w->showWindow();
        // Gives the layout time to settle; sizes read straight after showing could be those of an
        // earlier pass.
        QTest::qWait(20);
        EXPECT_EQ(w->window()->width(), 560);
        EXPECT_GE(w->window()->height(), 480);
        pageFits(*w);
        EXPECT_EQ(w->window()->minimumSize(), QSize(560, 480));
        EXPECT_EQ(w->window()->windowTitle(), QStringLiteral("禾鸢 · 开始使用"));
        // The button is 28 square, 28 from the top and 36 from the right edge, so x = 560 - 36 -
        // 28 = 496.
        EXPECT_EQ(w->closeButton()->geometry(), QRect(560 - 36 - 28, 28, 28, 28));
    }
    // Granting the permission while the window is open takes the card's room away too.
    trusted = false;
    auto w = welcome();
    w->showWindow();
    // Remembered while the card is showing, to prove that refresh() shrinks the open window and
    // does not merely hide the card.
    const int withCard = w->window()->height();
    trusted = true;
    w->refresh();
    QTest::qWait(20);
    EXPECT_LT(w->window()->height(), withCard);
    pageFits(*w);

    auto large = welcome(2);
    large->showWindow();
    QTest::qWait(20);
    // Twice 560 is 1120, unless the screen is narrower: an available width of 800 would give 752.
    // The height is expected to be the full limit, since the page is taller than that at scale 2.
    EXPECT_EQ(large->window()->width(), std::min(1120, area.width() - 48));
    EXPECT_EQ(large->window()->height(), area.height() - 48);
    EXPECT_GT(large->window()->findChild<PaperDialogScrollView*>()->verticalScrollBar()->maximum(),
              0);
    // Scales below 0.5 are raised to 0.5.
    EXPECT_DOUBLE_EQ(welcome(0.2)->scale(), 0.5);
}

// Each step's numeral and text lie between the box's rules with 8 points (times the scale) of
// room, the numeral as large as the text and standing on its first line's baseline.
TEST_F(WelcomeWindowTest, EveryStepLineLiesInsideTheStepsBoxWithItsPadding) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto w = welcome(scale);
        w->showWindow();
        QTest::qWait(20);
        QWidget* box = w->stepsBox();
        // Only the top and bottom are moved in, by 8 points at scale 1 and 16 at scale 2; at the
        // sides the labels just have to stay within the box.
        const QRectF room = QRectF(box->rect()).adjusted(0, 8 * scale, 0, -8 * scale);
        ASSERT_EQ(w->stepNumbers().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            QLabel* number = w->stepNumbers()[i];
            QLabel* text = w->stepTexts()[i];
            SCOPED_TRACE(number->text().toStdString());
            for (QLabel* label : {number, text}) {
                // Mapped into the box's coordinates, because geometry() is relative to the label's
                // direct parent, which need not be the box.
                const QRectF at(label->mapTo(box, QPoint()), label->size());
                EXPECT_GE(at.top(), room.top() - 0.5);
                EXPECT_LE(at.bottom(), room.bottom() + 0.5);
                EXPECT_GE(at.left(), room.left());
                EXPECT_LE(at.right(), room.right() + 0.5);
            }
            const QFontMetricsF numberMetrics(number->font());
            const QFontMetricsF textMetrics(text->font());
            EXPECT_GE(numberMetrics.height(), textMetrics.height() - 0.5) << "as large as the text";
            // The numeral is centred vertically in its label, so half the spare height comes
            // before the ascent: a label 20 high with a line of 16 adds 2. The step's text starts
            // at the top of its label, so the ascent alone gives the baseline of its first line.
            const double numberBaseline = number->mapTo(box, QPoint()).y() +
                                          (number->height() - textLineHeight(numberMetrics)) / 2 +
                                          numberMetrics.ascent();
            const double textBaseline = text->mapTo(box, QPoint()).y() + textMetrics.ascent();
            EXPECT_NEAR(numberBaseline, textBaseline, 1);
        }
    }
}

TEST_F(WelcomeWindowTest, EveryClosePathReportsOnceAndTheLinksCloseFirst) {
    struct Case {
        const char* name;
        std::function<void(WelcomeWindowController&)> act;
        std::vector<std::string> events;
    };
    // The expected lists fix both number and order: one "close" for each path, and for the links
    // "close" ahead of the action. A link that acted with the window still up would record "demo
    // while open" or "settings while open" and not match.
    const Case cases[] = {
        {"close button",
         [](WelcomeWindowController& w) {
             static_cast<QAbstractButton*>(w.closeButton())->click();
         },
         {"close"}},
        {"start", [](WelcomeWindowController& w) { w.startButton()->click(); }, {"close"}},
        {"escape",
         [](WelcomeWindowController& w) { QTest::keyClick(w.window(), Qt::Key_Escape); },
         {"close"}},
        {"demo", [](WelcomeWindowController& w) { w.demoLink()->onTap(); }, {"close", "demo"}},
        {"settings",
         [](WelcomeWindowController& w) { w.settingsLink()->onTap(); },
         {"close", "settings"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and would otherwise still hold the events of the case
        // before.
        events.clear();
        auto w = welcome();
        w->showWindow();
        c.act(*w);
        EXPECT_EQ(events, c.events);
        EXPECT_FALSE(w->window()->isVisible());
        // Released: nothing more is reported.
        w.reset();
        EXPECT_EQ(events, c.events);
    }
}

// Writes eight pictures, with and without the permission card, in two appearances and at two
// scales, under names such as welcome-card-dark-2.0x.png. Only the saving is checked.
TEST_F(WelcomeWindowTest, ReviewScreenshots) {
    QDir().mkpath(screenshotFolder());
    // One installed application makes the page show a real name in place of the fallback text.
    installed = {JumpProbe::thsTarget.bundleIdentifier};
    for (const bool card : {true, false}) {
        trusted = !card;
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            AppAppearance::shared().setApplicationAppearance(appearance);
            for (const double scale : {1.0, 2.0}) {
                auto w = welcome(scale);
                w->showWindow();
                // The scrolling column settles its wrapped lines over a few layout passes.
                QTest::qWait(50);
                // Passing all four values in one arg() call fills the places together, so a
                // percent sign in the folder's path is not taken for a placeholder.
                const QString name = QStringLiteral("%1/welcome-%2-%3-%4x.png")
                                         .arg(screenshotFolder(), card ? "card" : "nocard",
                                              appearance == Appearance::dark ? "dark" : "light",
                                              QString::number(scale, 'f', 1));
                EXPECT_TRUE(render(w->window()).save(name)) << name.toStdString();
            }
        }
    }
}
