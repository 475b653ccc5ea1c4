// The recent-jumps panel on a desktop of its own (scripts/with-test-service.sh desktop): openbox,
// another Qt application that takes the focus, xdotool as the user.

#include "card/CardScreens.h"
#include "platform/fake/FakePlatform.h"
#include "support/DesktopTest.h"
#include "support/TextAppProcess.h"
#include "support/Tools.h"
#include "ui/PaperTextControl.h"
#include "windows/HistoryPanelController.h"
#include "windows/TrayPanel.h"

using namespace nerevo;
using namespace std::chrono_literals;
using nerevo::test::TextApp;
using nerevo::test::waitUntil;

namespace {

std::vector<JumpHistoryEntry> history() {
    std::vector<JumpHistoryEntry> list;
    const char* names[] = {"贵州茅台", "宁德时代", "腾讯控股"};
    const char* codes[] = {"600519", "300750", "00700"};
    const char* markets[] = {"SH", "SZ", "HK"};
    for (int i = 0; i < 3; ++i) {
        JumpHistoryEntry entry;
        entry.name = names[i];
        entry.code = codes[i];
        entry.market = markets[i];
        entry.date = std::chrono::system_clock::now() - std::chrono::minutes(5 * i);
        list.push_back(entry);
    }
    return list;
}

class HistoryDesktopTest : public test::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        panel = std::make_unique<HistoryPanelController>(1, clock);
        panel->remoteSendTitle = "最近这只发到另一台";
        panel->onRejump = [this](const JumpHistoryEntry& entry) {
            picked.push_back(entry.code + (panel->isVisible() ? " while open" : ""));
        };
        panel->onSendLatest = [this](const JumpHistoryEntry& entry) {
            sent.push_back(entry.code + (panel->isVisible() ? " while open" : ""));
        };
    }

    // Shown under a corner anchor, holding the keyboard.
    void showPanel() {
        const platform::Screen* primary = CardScreens::layout().primary();
        panel->show(history(), 50,
                    platform::Rect{primary->frame.maxX() - 60, primary->frame.maxY() - 26, 24, 24});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->panel()));
        ASSERT_TRUE(waitUntil([&] { return focusedWindow() == id(panel->panel()); }))
            << "the panel did not take the focus";
        // Only once the toolkit has it too does the panel hear of losing it.
        ASSERT_TRUE(waitUntil([&] { return panel->panel()->isActiveWindow(); }));
    }
    static QPoint middle(const QWidget* widget) { return widget->rect().center(); }
    // While a button is held xdotool's --sync can wait for ever: the move is waited for here.
    static void dragTo(const QWidget* widget) {
        const QPointF global =
            QPointF(widget->mapToGlobal(middle(widget))) * widget->devicePixelRatioF();
        ASSERT_EQ(xdotool({"mousemove", std::to_string(int(std::lround(global.x()))),
                           std::to_string(int(std::lround(global.y())))}),
                  0);
        waitUntil([] { return false; }, 200);
    }

    platform::fake::ManualClock clock;
    std::unique_ptr<HistoryPanelController> panel;
    std::vector<std::string> picked;
    std::vector<std::string> sent;
};

} // namespace

TEST_F(HistoryDesktopTest, AClickOnARowClosesThePanelAndJumpsToItsEntry) {
    showPanel();
    // Pressed on one row and released over another: nothing.
    ASSERT_EQ(pointAt(panel->rows()[0], middle(panel->rows()[0])), 0);
    ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
    dragTo(panel->rows()[1]);
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(picked.empty());

    // The pointer rests on the second row: a click there picks it.
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !picked.empty(); }));
    EXPECT_EQ(picked, std::vector<std::string>{"300750"});
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(HistoryDesktopTest, TheSendLinkHandsOverTheNewestEntry) {
    showPanel();
    ASSERT_NE(panel->sendLink(), nullptr);
    // Hovering another row first changes nothing: the newest is sent.
    ASSERT_EQ(pointAt(panel->rows()[2], middle(panel->rows()[2])), 0);
    ASSERT_EQ(pointAt(panel->sendLink(), middle(panel->sendLink())), 0);
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !sent.empty(); }));
    EXPECT_EQ(sent, std::vector<std::string>{"600519"});
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(HistoryDesktopTest, EscOrTheFocusGoingElsewhereClosesIt) {
    showPanel();
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    // Qt lets go of the hidden panel's focus a moment later, in case it comes straight back; a
    // panel shown again before that is never told that it is active.
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::focusWindow() == nullptr; }));

    NEED_TEXT_APP();
    auto client = TextApp::start({"--at", "60,300"});
    ASSERT_NE(client, nullptr);
    showPanel();
    clock.advance(300ms);
    ASSERT_EQ(xdotool({"windowactivate", client->window}), 0);
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    EXPECT_TRUE(picked.empty());
}
