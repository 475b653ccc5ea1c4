// The tray icon's clicks and its panels over recording panels and a manual clock.

#include "ShellFixture.h"

#include <QWidget>

namespace nerevo::test {
namespace {

using namespace std::chrono_literals;
using Click = platform::StatusItemClick;

constexpr Click kLeft{Click::Kind::trigger, false};
constexpr Click kRight{Click::Kind::context, false};
constexpr Click kControlLeft{Click::Kind::trigger, true};

class PanelsFlowTest : public ::testing::Test {
protected:
    PanelsFlowTest() {
        f.accessibility.setTrusted(true);
        f.start();
        f.runMain();
        f.clock.advance(10s);
    }
    void click(Click c, platform::Duration after = 1s) {
        f.clock.advance(after);
        f.statusItem->click(c);
    }
    PanelsFlow& panels() { return f.delegate->panels(); }
    FakeConsole* console() { return f.windows.console; }
    FakeRecentJumps* recent() { return f.windows.recentJumps; }
    void jumped(const std::string& text) {
        JumpProbe::Outcome done;
        done.success = true;
        done.target = "同花顺";
        f.card->onJumped(f.delegate->recognition().recognize(text).at(0), "同花顺", done);
    }

    ShellFixture f;
};

TEST_F(PanelsFlowTest, ClicksCloserThanAThirdOfASecondAreIgnored) {
    click(kLeft);
    ASSERT_TRUE(recent() && recent()->visible);
    click(kLeft, 300ms);
    EXPECT_TRUE(recent()->visible) << "ignored";
    click(kLeft, 400ms);
    EXPECT_FALSE(recent()->visible) << "0.4 s after the ignored one: accepted";
}

TEST_F(PanelsFlowTest, RightClicksToggleTheConsoleAndLeftClicksTheRecentJumps) {
    click(kRight);
    ASSERT_TRUE(console() && console()->visible);
    click(kRight);
    EXPECT_FALSE(console()->visible);
    click(kLeft);
    EXPECT_TRUE(recent()->visible);
    EXPECT_FALSE(console()->visible);
    click(kControlLeft);
    EXPECT_TRUE(console()->visible) << "Control+click is the console's";
    EXPECT_FALSE(recent()->visible);
}

TEST_F(PanelsFlowTest, APanelThatJustClosedItselfIsNotReopenedByTheSameGesture) {
    click(kRight);
    console()->closeByItself(); // the press on the icon took the focus away
    click(kRight, 400ms);
    EXPECT_FALSE(console()->visible);
    click(kRight, 400ms);
    EXPECT_TRUE(console()->visible);

    click(kLeft);
    recent()->closeByItself();
    click(kLeft, 450ms);
    EXPECT_FALSE(recent()->visible);
}

TEST_F(PanelsFlowTest, TheRecentJumpsListAtLeastOneEntryAndEmptyWhenCleared) {
    jumped("贵州茅台");
    jumped("平安银行");
    f.delegate->applySettings([](AppSettings& s) { s.historyLimit = 0; });
    click(kLeft);
    ASSERT_EQ(recent()->entries.size(), 1u);
    EXPECT_EQ(recent()->entries[0].code, "000001");
    EXPECT_EQ(recent()->remoteSendTitle, std::nullopt) << "no paired computer known";

    f.delegate->commands().clearHistory();
    EXPECT_TRUE(recent()->entries.empty());
}

TEST_F(PanelsFlowTest, ThrottledRefreshesComeAtMostTwiceASecond) {
    click(kRight);
    f.journal.clear();
    auto updates = [this] {
        const auto t = f.timeline();
        return std::count(t.begin(), t.end(), "console.update");
    };
    panels().refreshPanels(false);
    f.clock.advance(300ms);
    panels().refreshPanels(false);
    EXPECT_EQ(updates(), 1);
    f.clock.advance(300ms);
    panels().refreshPanels(false);
    EXPECT_EQ(updates(), 2);
    // Jump outcomes refresh at once, each time.
    jumped("贵州茅台");
    jumped("平安银行");
    EXPECT_EQ(updates(), 4);
    EXPECT_EQ(console()->models.back().statusKind, ConsoleModel::StatusKind::watching);
}

TEST_F(PanelsFlowTest, OneOfTheProgramsWindowsBecomingActiveRefreshesThePanelsAtOnce) {
    click(kRight);
    panels().refreshPanels(false); // a throttled refresh would wait half a second now
    f.journal.clear();
    ASSERT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(
        waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    const auto t = f.timeline();
    EXPECT_EQ(std::count(t.begin(), t.end(), "console.update"), 1);
}

TEST_F(PanelsFlowTest, TheConsolesSwitchesAndPinnedCardsGoThroughTheShell) {
    f.card->pinned = {PinnedCardSummary{}};
    click(kRight);
    ASSERT_EQ(f.card->thumbnails.size(), 1u);
    EXPECT_EQ(f.card->thumbnails[0], (platform::Size{132, 100}));
    const bool before = f.delegate->settings()->enableCommandCTrigger;
    console()->handlers.onToggleCommandC();
    console()->handlers.onToggleCommandC();
    console()->handlers.onToggleCommandC();
    EXPECT_EQ(f.delegate->settings()->enableCommandCTrigger, !before) << "three flips";

    console()->handlers.onPause();
    EXPECT_TRUE(f.delegate->isPaused());
    EXPECT_EQ(console()->models.back().pauseLabel, "接着盯");
    console()->handlers.onBringPinnedCard("card-1");
    EXPECT_FALSE(console()->visible);
    EXPECT_TRUE(inOrder(f.timeline(), {"console.closed", "card.bringPinned card-1"}));
}

TEST_F(PanelsFlowTest, PickingATargetChangesThePreferenceOnlyWhenItQualifies) {
    f.delegate->applySettings([](AppSettings& s) {
        s.customApps = {{"org.example.Quotes", "行情", "/opt/quotes", true, false}};
    });
    struct Case {
        std::string id;
        std::set<std::string> installed;
        JumpPreference expected;
    };
    const std::vector<Case> cases = {
        {"ths", {}, JumpPreference::auto_},
        {"ths", {"ths"}, JumpPreference::ths},
        {"xueqiu", {}, JumpPreference::xueqiu},
        {"peer", {}, JumpPreference::xueqiu},
        {"custom:org.example.Other", {"custom:org.example.Other"}, JumpPreference::xueqiu},
        {"custom:org.example.Quotes", {}, JumpPreference::xueqiu},
        {"custom:org.example.Quotes", {"custom:org.example.Quotes"}, JumpPreference::custom},
        {"nonsense", {}, JumpPreference::custom},
        {"auto", {}, JumpPreference::auto_},
    };
    for (const Case& c : cases) {
        f.runningTargets = c.installed;
        panels().pickTarget(c.id);
        EXPECT_EQ(f.delegate->settings()->jumpPreference, c.expected) << c.id;
    }
    EXPECT_EQ(f.delegate->settings()->customTargetBundleID, "org.example.Quotes");
}

} // namespace
} // namespace nerevo::test
