// The card's panel on a desktop of its own (scripts/with-test-service.sh desktop): Xvfb with
// openbox and no compositing manager, another Qt application as the program the user works in,
// xdotool as the user and xprop to read what the window manager is told.

#include "CardDesktopFixture.h"
#include "card/CardScreens.h"
#include "card/EscapablePanel.h"
#include "card/NotThisBubble.h"
#include "card/NoticeCardView.h"
#include "card/ResultCardFonts.h"
#include "card/ResultCardView.h"
#include "card/ResultRowView.h"
#include "card/base/ResultCardLabels.h"
#include "card/base/ResultCardPlacement.h"
#include "jump/JumpTargetLabels.h"
#include "support/DesktopTest.h"
#include "support/TextAppProcess.h"
#include "support/Tools.h"

#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <functional>

using namespace nerevo;
using namespace nerevo::test;
namespace T = nerevo::SettingsTheme;

namespace {

class CardDesktopTest : public test::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        QDir().mkpath(screenshotFolder());
    }

    // The text application in front, with the keyboard.
    void startClient() {
        client = TextApp::start({"--at", "60,60", "--line", "贵州茅台 600519"});
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(xdotool({"windowactivate", "--sync", client->window}), 0);
        ASSERT_TRUE(waitUntil([&] { return focusedWindow() == client->window; }));
    }

    // A floating card in its panel at the top-left point (Qt's coordinates).
    std::unique_ptr<EscapablePanel> showCard(ResultCardView* card, QPoint at) {
        auto panel = std::make_unique<EscapablePanel>(false);
        panel->setContentView(card);
        card->resize(card->fittingSize());
        panel->setContentFrame(QRect(at, card->size()));
        card->onContentSizeChanged = [p = panel.get(), card](double w, double h) {
            const QRect now = p->contentFrame();
            p->setContentFrame(QRect(now.topLeft(), QSize(int(std::round(w)), int(std::ceil(h)))));
            card->resize(p->contentFrame().size());
        };
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        return panel;
    }

    std::unique_ptr<TextApp> client;
};

TEST_F(CardDesktopTest, PanelOverAnotherProgramLeavesItTheKeyboard) {
    NEED_TEXT_APP();
    startClient();
    auto* card =
        new ResultCardView(manyStocks(3), QStringLiteral("同花顺"), {.keyboardNav = false});
    std::vector<std::string> picked;
    card->onPick = [&](const StockHit& hit) { picked.push_back(hit.entry->code); };
    auto panel = showCard(card, QPoint(int(client->line.x), int(client->line.y + 40)));
    QTest::qWait(300);
    EXPECT_EQ(focusedWindow(), client->window) << "showing the card moved the focus";

    ResultRowView* second = card->rows()[1];
    ASSERT_EQ(pointAt(second, QPoint(40, second->height() / 2)), 0);
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !picked.empty(); }));
    EXPECT_EQ(picked, std::vector<std::string>{card->hits[1].entry->code});
    QTest::qWait(200);
    EXPECT_EQ(focusedWindow(), client->window) << "clicking the card moved the focus";
    EXPECT_FALSE(panel->isActiveWindow());

    EXPECT_NE(xprop(panel.get(), "_NET_WM_WINDOW_TYPE")
                  .find("_NET_WM_WINDOW_TYPE_NOTIFICATION, _NET_WM_WINDOW_TYPE_UTILITY"),
              std::string::npos);
    const std::string state = xprop(panel.get(), "_NET_WM_STATE");
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
    EXPECT_NE(xprop(panel.get(), "_NET_WM_DESKTOP").find("4294967295"), std::string::npos);
    EXPECT_NE(xprop(panel.get(), "WM_HINTS").find("input or input focus: False"),
              std::string::npos);
}

TEST_F(CardDesktopTest, PanelThatAcceptsKeysTakesTheKeyboard) {
    NEED_TEXT_APP();
    startClient();
    auto* card = new ResultCardView(manyStocks(5), QStringLiteral("同花顺"), {.keyboardNav = true});
    EscapablePanel* shown = nullptr;
    std::vector<int> keys;
    {
        auto panel = showCard(card, QPoint(400, 300));
        shown = panel.get();
        panel->onKeyDown = [&](const QKeyEvent& event) {
            keys.push_back(event.key());
            return true;
        };
        panel->setAcceptsKey(true);
        panel->activateWindow();
        EXPECT_TRUE(waitUntil([&] { return focusedWindow() == id(shown); }))
            << "focus on " << focusedWindow();
        ASSERT_EQ(xdotool({"key", "Down", "3"}), 0);
        EXPECT_TRUE(waitUntil([&] { return keys.size() == 2; }));
        EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Down, Qt::Key_3}));
        EXPECT_NE(xprop(shown, "WM_HINTS").find("input or input focus: True"), std::string::npos);
        EXPECT_NE(xprop(shown, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NOTIFICATION"),
                  std::string::npos)
            << "the type survives the change of flags";
    }
}

// The review sheets: each state of the card in its panel over a test window, grabbed from the
// screen, in the light and the dark appearance; 1x on a 1280 × 800 screen, 2x with
// QT_SCALE_FACTOR=2 on a 2560 × 1600 one.
TEST_F(CardDesktopTest, ReviewScreenshots) {
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QString density = ratio > 1.5 ? QStringLiteral("2x") : QStringLiteral("1x");
    const AppSettings settings;
    auto widthFor = [&](const std::vector<StockHit>& hits, bool keyboard, bool notThis,
                        ResultCardOverflowMode mode) {
        AppSettings s = settings;
        s.showNotThis = notThis;
        s.resultCardOverflowMode = mode;
        return ResultCardFonts::fittedCardWidth(hits, int(hits.size()), keyboard, 1, s, "同花顺");
    };
    auto cardOf = [&](std::vector<StockHit> hits, bool keyboard, bool notThis,
                      ResultCardOverflowMode mode = ResultCardOverflowMode::pages) {
        const double width = widthFor(hits, keyboard, notThis, mode);
        return new ResultCardView(std::move(hits), QStringLiteral("同花顺"),
                                  {.showNotThis = notThis,
                                   .keyboardNav = keyboard,
                                   .overflowMode = mode,
                                   .width = width});
    };
    std::vector<StockHit> prelisting{stock("600519", "贵州茅台"), stock("688813", "泰凌科技")};
    prelisting[1].entry = StockEntry("688813", "泰凌科技", QuoteMarket::sh, SecurityKind::a, {}, {},
                                     {}, true, "787813", "2025-07-18");

    struct State {
        const char* name;
        // Builds the content; may act on the card once it is shown.
        std::function<QWidget*()> make;
        std::function<void(QWidget*)> shown = nullptr;
    };
    const std::vector<State> states{
        {"page2of25",
         [&] {
             ResultCardView* card = cardOf(manyStocks(25), true, false);
             card->goToPage(1);
             return card;
         }},
        {"scrolled",
         [&] { return cardOf(manyStocks(25), true, false, ResultCardOverflowMode::scroll); },
         [](QWidget* view) {
             auto* card = static_cast<ResultCardView*>(view);
             card->listScrollView()->verticalScrollBar()->setValue(
                 int(std::round(7 * (card->rowHeight() + 2))));
         }},
        {"onehit", [&] { return cardOf({stock("600519", "贵州茅台")}, true, false); }},
        {"prelisting",
         [&] {
             ResultCardView* card = cardOf(prelisting, true, false);
             card->headerLabel()->setText(QStringLiteral("新股未上市"));
             card->footerLabel()->setText(QString::fromStdString(
                 ResultCardLabels::prelistingStatus(prelisting[1].entry->applyCode)));
             return card;
         }},
        {"bubble", [&] { return cardOf(manyStocks(4), true, true); },
         [&](QWidget* view) {
             EXPECT_TRUE(pointToNotThis(*static_cast<ResultCardView*>(view), 1, &pointAt))
                 << "the bubble did not show";
             QTest::qWait(100);
         }},
        {"ask",
         [&] {
             ResultCardView* card = cardOf(manyStocks(3), true, false);
             card->showAsk(
                 PeerAskKind::idle,
                 QString::fromStdString(
                     JumpTargetLabels::askPrompt(PeerAskKind::idle, "书房的电脑")),
                 [] {}, [] {});
             return card;
         }},
        {"remote",
         [&] {
             ResultCardView* card = cardOf(manyStocks(3), true, false);
             card->setRemoteActionsAvailable(true);
             card->relayout();
             return card;
         }},
        {"notice",
         [&] {
             auto* notice = new NoticeCardView(
                 QStringLiteral("需要辅助功能权限"),
                 QStringLiteral("禾鸢要读取你选中的文字，需要在系统设置里打开辅助功能权限。"),
                 QStringLiteral("打开系统设置"), 302, 1, QStringLiteral("好"), false);
             return notice;
         }},
        {"errornotice",
         [&] {
             auto* notice = new NoticeCardView(
                 QStringLiteral("没能打开同花顺"),
                 QStringLiteral("同花顺没有在 8 秒内显示主窗口，代码没有输进去。可以换一家"
                                "行情软件，或者改用浏览器打开雪球。"),
                 QStringLiteral("改用浏览器"), 302, 1, QStringLiteral("换一家"), true);
             return notice;
         }},
    };

    xdotool({"mousemove", "1", "1"});
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        AppAppearance::shared().setApplicationAppearance(appearance);
        Backdrop backdrop;
        backdrop.move(240, 40);
        backdrop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
        const platform::ScreenLayout screens = CardScreens::layout();
        for (const State& state : states) {
            QWidget* content = state.make();
            QSize size;
            if (auto* card = qobject_cast<ResultCardView*>(content)) {
                size = card->fittingSize();
            } else {
                auto* notice = static_cast<NoticeCardView*>(content);
                size =
                    QSize(notice->width(), std::max(120, int(std::ceil(notice->fittingHeight()))));
            }
            const QRect selection(backdrop.mapToGlobal(backdrop.selection().topLeft()),
                                  backdrop.selection().size());
            const platform::Point origin = ResultCardPlacement::origin(
                CardScreens::fromQt(selection, screens),
                {double(size.width()), double(size.height())}, {}, screens);
            const QRect frame = CardScreens::toQt(
                {origin.x, origin.y, double(size.width()), double(size.height())}, screens);
            EscapablePanel panel(false);
            panel.setContentView(content);
            panel.setContentFrame(frame);
            panel.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
            EXPECT_EQ(panel.contentFrame().top(), selection.bottom() + 1 + 10)
                << state.name << ": 10 points below the selection";
            if (state.shown) {
                state.shown(content);
            }
            QTest::qWait(120);
            const QRect area = panel.geometry().united(
                QRect(backdrop.geometry().topLeft(), QSize(backdrop.width(), 420)));
            const QPixmap shot =
                panel.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            const QString file = screenshotFolder() + QStringLiteral("/card-%1-%2-%3.png")
                                                          .arg(QString::fromLatin1(state.name),
                                                               appearance == Appearance::dark
                                                                   ? QStringLiteral("dark")
                                                                   : QStringLiteral("light"),
                                                               density);
            EXPECT_TRUE(shot.save(file)) << file.toStdString();
            panel.hide();
            // Away from the next card; without --sync, which waits for a movement that may not
            // be needed.
            xdotool({"mousemove", "1", "1"});
        }
    }
}

} // namespace
