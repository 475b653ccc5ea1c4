// The card's controller on a desktop of its own (scripts/with-test-service.sh desktop): Xvfb with
// openbox, the X11 workspace, pointer and key monitors and the key forwarder, the text
// application as the program the user works in (it prints the keys it receives), xdotool as the
// user and xprop as the window manager's messages.

#include "CardDesktopFixture.h"
#include "FocusTools.h"
#include "card/CardHeaderControls.h"
#include "card/CardScreens.h"
#include "card/EscapablePanel.h"
#include "card/NotThisBubble.h"
#include "card/PinnedCardPanel.h"
#include "card/PinnedCards.h"
#include "card/PinnedResultCardWindowController.h"
#include "card/ResultCardController.h"
#include "card/ResultCardView.h"
#include "card/ResultRowView.h"
#include "core/LogFile.h"
#include "platform/HotkeyModifier.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "platform/qt/QtMainQueue.h"
#include "support/ChildProcess.h"
#include "support/DesktopTest.h"
#include "support/TextAppProcess.h"
#include "support/Tools.h"
#include "ui/PaperMainQueue.h"
#include "ui/base/PaperKeys.h"

#include <QDir>
#include <QPainter>
#include <QScreen>
#include <functional>

using namespace nerevo;
using nerevo::test::focusedWindow;
using nerevo::test::TextApp;
using nerevo::test::trimmed;
using nerevo::test::waitUntil;

namespace {

StockHit stock(std::string code, std::string name, bool prelisting = false) {
    StockHit h;
    h.entry = StockEntry(std::move(code), std::move(name), QuoteMarket::sh, SecurityKind::a, {}, {},
                         {}, prelisting);
    h.matchKind = MatchKind::name;
    return h;
}

std::vector<StockHit> stocks() {
    return {stock("600519", "贵州茅台"), stock("000858", "五粮液"), stock("300750", "宁德时代"),
            stock("600036", "招商银行")};
}

// Whether a window manager runs (a bare X server has none to ask for activation).
bool windowManaged() {
    return test::runTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") !=
           std::string::npos;
}

// The window in front with the keyboard: asked of the window manager, else given the focus.
int bringToFront(const std::string& window) {
    if (windowManaged()) {
        return test::runTool({"xdotool", "windowactivate", "--sync", window}).status;
    }
    return test::runTool({"xdotool", "windowfocus", "--sync", window}).status;
}

class ControllerDesktopTest : public test::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        QDir().mkpath(screenshotFolder());
        workspace = platform::x11::createWorkspace(main);
        screens = platform::x11::createScreens();
        clicks = platform::x11::createPointerMonitor(main, *screens, true);
        keys = platform::x11::createKeyMonitor(main);
        forwarder = platform::x11::createKeyForwarder();
    }
    void TearDown() override {
        compositing.reset();
        controller.reset();
        compositor.reset();
        DesktopTest::TearDown();
    }

    // xcompmgr as the desktop's compositing manager until stopCompositor(); the controller
    // hears of it through its monitor.
    bool startCompositor() {
        compositor =
            std::make_unique<test::ChildProcess>(std::vector<std::string>{"xcompmgr", "-n"}, true);
        return compositor->started() &&
               waitUntil([&] { return controller->panel() && controller->panel()->compositing(); });
    }
    bool stopCompositor() {
        compositor.reset();
        return waitUntil([&] { return !controller->panel()->compositing(); });
    }
    // One pixel of the screen as the user sees it.
    static QRgb screenPixel(QPoint at) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x(), at.y(), 1, 1)
            .toImage()
            .pixel(0, 0);
    }

    void makeController(bool keyboardNav) {
        CardJumps jumps;
        jumps.perform = [this](const std::string& code, const AppSettings&) {
            performed.push_back(code);
            return nextOutcome;
        };
        jumps.runJump = [this](const std::string&, const JumpProbe::Target&) {
            return nextOutcome;
        };
        jumps.openInBrowser = [this](const std::string&, QuoteSite) { return nextOutcome; };
        jumps.fallbackTarget = [](const AppSettings&, const std::string&) {
            return std::optional<JumpProbe::Target>();
        };
        jumps.runningLocalTarget = [](const AppSettings&) {
            return std::optional<std::string>("同花顺");
        };
        jumps.supersede = [this] { ++superseded; };
        ResultCardEnvironment env{.main = main,
                                  .clock = platform::systemClock(),
                                  .workspace = *workspace,
                                  .jumpQueue = jobs,
                                  .jumps = std::move(jumps)};
        env.clicks = clicks.get();
        env.keys = keys.get();
        env.forwarder = forwarder.get();
        env.log = &log;
        // The program's own posted keys, as the desktop card tells them.
        env.isOwnKey = [journal = journal](std::uint32_t keycode, bool keyDown) {
            return keycode <= 0xff && journal->wasPosted(std::uint8_t(keycode), keyDown);
        };
        controller = std::make_unique<ResultCardController>(std::move(env));
        // The compositing manager's comings and goings, as the desktop card follows them.
        compositing = platform::x11::createCompositingMonitor(main);
        compositing->start([this](bool composited) { controller->setCompositing(composited); });
        AppSettings settings;
        settings.popupKeyboardNav = keyboardNav;
        settings.autoDismissSeconds = 0;
        controller->applySettings(settings);
    }

    // The text application in front, with the keyboard, printing its keys.
    void startClient() {
        client = TextApp::start({"--at", "60,60", "--line", "贵州茅台 600519", "--keys"});
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(bringToFront(client->window), 0);
        ASSERT_TRUE(waitUntil([&] { return focusedWindow() == client->window; }));
        // The workspace sees the client in front.
        ASSERT_TRUE(waitUntil([&] {
            const auto front = workspace->frontmostApplication();
            return front && front->processId == client->pid();
        }));
    }

    // The selection of the client's line, in global points.
    platform::Rect selection() const {
        const QRect line(int(client->line.x), int(client->line.y), int(client->line.width),
                         int(client->line.height));
        return CardScreens::fromQt(line, CardScreens::layout());
    }

    void showCard(std::vector<StockHit> hits = stocks()) {
        const platform::Rect s = selection();
        controller->show(hits, s, true, {s.x + 20, s.y});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->panel()));
        ASSERT_TRUE(waitUntil([&] { return placed(controller->panel()); }));
        QTest::qWait(300);
    }

    // The keys the client printed, while this program's events are handled.
    std::string pressedKeys(std::size_t count) {
        std::string all;
        std::size_t seen = 0;
        waitUntil([&] {
            while (const auto line = client->process->readLine(std::chrono::milliseconds(5))) {
                if (line->rfind("key ", 0) == 0) {
                    all += trimmed(*line) + ";";
                    ++seen;
                }
            }
            return seen >= count;
        });
        return all;
    }

    platform::qt::QtMainQueue main;
    platform::fake::ManualSerialQueue jobs;
    std::unique_ptr<platform::Workspace> workspace;
    std::unique_ptr<platform::Screens> screens;
    std::unique_ptr<platform::PointerMonitor> clicks;
    std::unique_ptr<platform::KeyMonitor> keys;
    std::unique_ptr<platform::KeyForwarder> forwarder;
    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log.txt"};
    JumpProbe::Outcome nextOutcome;
    std::vector<std::string> performed;
    int superseded = 0;
    std::unique_ptr<TextApp> client;
    std::shared_ptr<platform::x11::PostedKeyJournal> journal =
        std::make_shared<platform::x11::PostedKeyJournal>();
    std::unique_ptr<ResultCardController> controller;
    std::unique_ptr<platform::CompositingMonitor> compositing;
    std::unique_ptr<test::ChildProcess> compositor;
};

TEST_F(ControllerDesktopTest, CardWithoutNavigationLeavesTheKeyboardAndClosesOnAClickElsewhere) {
    NEED_TEXT_APP();
    startClient();
    makeController(false);
    showCard();
    EXPECT_EQ(focusedWindow(), client->window) << "showing the card moved the focus";
    // Below the selection.
    EXPECT_GE(controller->panel()->contentFrame().top(), int(client->line.y + client->line.height));

    ResultRowView* row = controller->cardView()->rows()[3];
    ASSERT_EQ(pointAt(row, QPoint(row->width() - 8, row->height() / 2)), 0);
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    QTest::qWait(400);
    EXPECT_TRUE(controller->isVisible()) << "a click on the card closed it";
    EXPECT_EQ(focusedWindow(), client->window);

    ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(int(client->area.x + 20)),
                       std::to_string(int(client->area.y + 20))}),
              0);
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !controller->isVisible(); }));

    // The right button too.
    showCard();
    ASSERT_EQ(xdotool({"click", "3"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !controller->isVisible(); }));
    xdotool({"key", "Escape"}); // the client's context menu
}

TEST_F(ControllerDesktopTest, NavigatingCardTakesTheKeyboardAndEscGivesItBack) {
    NEED_TEXT_APP();
    startClient();
    makeController(true);
    showCard();
    EXPECT_TRUE(waitUntil([&] { return focusedWindow() == id(controller->panel()); }))
        << "focus on " << focusedWindow();
    ASSERT_EQ(xdotool({"key", "Down", "Down"}), 0);
    EXPECT_TRUE(waitUntil([&] { return controller->cardView()->selectedGlobal == 1; }));

    // Shortcuts and characters the card does not take reach the client; the card keeps focus.
    ASSERT_EQ(xdotool({"key", "ctrl+c", "x"}), 0);
    EXPECT_EQ(pressedKeys(2), "key Ctrl+C;key X;");
    EXPECT_EQ(focusedWindow(), id(controller->panel()));
    EXPECT_TRUE(controller->isVisible());

    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !controller->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return focusedWindow() == client->window; }))
        << "focus on " << focusedWindow();
}

TEST_F(ControllerDesktopTest, PinnedCardTakesTheKeyboardWhereTheCardWasAndJumps) {
    NEED_TEXT_APP();
    startClient();
    makeController(true);
    nextOutcome.success = true;
    nextOutcome.target = "同花顺";
    std::vector<std::string> jumped;
    controller->onJumped = [&](const StockHit& hit, const std::string&, const JumpProbe::Outcome&) {
        jumped.push_back(hit.entry->code);
    };

    // Two cards pinned with the pin button, each where its floating card was.
    std::vector<QRect> frames;
    for (int i = 0; i < 2; ++i) {
        showCard();
        frames.push_back(controller->panel()->contentFrame());
        CardIconButton* pin = controller->cardView()->pinButton();
        ASSERT_EQ(pointAt(pin, pin->rect().center()), 0);
        ASSERT_EQ(xdotool({"click", "1"}), 0);
        ASSERT_TRUE(waitUntil([&] { return controller->pinnedCards().count() == i + 1; }));
        // Away, so that the next card's button is a move again.
        ASSERT_EQ(xdotool({"mousemove", "1", "1"}), 0);
        EXPECT_FALSE(controller->isVisible()) << "the floating card goes";
        PinnedResultCardWindowController* pinned = controller->pinnedCards().cards().back();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pinned->panel()));
        EXPECT_TRUE(waitUntil([&] { return focusedWindow() == id(pinned->panel()); }))
            << "focus on " << focusedWindow();
        EXPECT_EQ(pinned->panel()->geometry().topLeft(), frames.back().topLeft());
        if (i == 0) {
            // Out of the way of the next card.
            pinned->panel()->move(700, 400);
        }
    }
    const std::vector<PinnedResultCardWindowController*> cards = controller->pinnedCards().cards();
    QTest::qWait(300);
    EXPECT_EQ(focusedWindow(), id(cards[1]->panel())) << "the keyboard stays with the card";

    ASSERT_EQ(xdotool({"key", "2"}), 0);
    ASSERT_TRUE(waitUntil([&] { return jobs.pending() > 0; }));
    EXPECT_EQ(cards[1]->cardView()->footerLabel()->text(), "正在打开 五粮液…");
    jobs.runAll();
    EXPECT_TRUE(waitUntil([&] { return !jumped.empty(); }));
    EXPECT_EQ(performed, std::vector<std::string>{"000858"}) << "a digit picks";
    EXPECT_EQ(cards[1]->cardView()->footerLabel()->text(), "已送到 同花顺");

    // Esc while a jump runs: it is superseded, this card alone closes, the outcome still
    // reaches the shell.
    ASSERT_EQ(xdotool({"key", "1"}), 0);
    ASSERT_TRUE(waitUntil([&] { return jobs.pending() > 0; }));
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return controller->pinnedCards().count() == 1; }));
    EXPECT_EQ(superseded, 1) << "Esc stops the running jump";
    EXPECT_EQ(controller->pinnedCards().cards()[0], cards[0]) << "only that card closes";
    EXPECT_TRUE(cards[0]->panel()->isVisible());
    jobs.runAll();
    EXPECT_TRUE(waitUntil([&] { return jumped.size() == 2; }));
}

TEST_F(ControllerDesktopTest, ActivationKeepsTheCardDuringTheGraceAndClosesItAfter) {
    NEED_TEXT_APP();
    startClient();
    auto other = TextApp::start({"--at", "700,500", "--title", "别的程序"});
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(bringToFront(client->window), 0);
    ASSERT_TRUE(waitUntil([&] {
        const auto front = workspace->frontmostApplication();
        return front && front->processId == client->pid();
    }));
    makeController(false);
    // What the window manager would announce; without one the focus says it.
    const auto setActive = [](const std::string& window) {
        if (!windowManaged()) {
            return bringToFront(window);
        }
        return test::runTool({"xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set",
                              "_NET_ACTIVE_WINDOW", window})
            .status;
    };

    showCard();
    ASSERT_EQ(setActive(other->window), 0);
    QTest::qWait(700);
    EXPECT_TRUE(controller->isVisible()) << "an activation within the grace closed the card";
    ASSERT_EQ(setActive(client->window), 0);
    QTest::qWait(300);

    showCard();
    QTest::qWait(1300);
    ASSERT_EQ(setActive(other->window), 0);
    EXPECT_TRUE(waitUntil([&] { return !controller->isVisible(); }));
}

TEST_F(ControllerDesktopTest, EscInTheClientClosesANoticeThatTakesKeys) {
    NEED_TEXT_APP();
    startClient();
    makeController(false);
    controller->showNotice(
        {"需要权限", "禾鸢要读取你选中的文字。", "去设置", {}, {}, true, false, [] {}});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->panel()));
    EXPECT_TRUE(waitUntil([&] { return focusedWindow() == id(controller->panel()); }));
    ASSERT_EQ(bringToFront(client->window), 0);
    QTest::qWait(200);
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !controller->isVisible(); }));

    // A notice without keys leaves the client the keyboard.
    controller->showNotice(
        {"禾鸢已经在运行", "这次启动的实例已退出。", "好", {}, {}, false, false, [] {}});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->panel()));
    QTest::qWait(300);
    EXPECT_EQ(focusedWindow(), client->window);
}

// Where the card lands: 10 points below a selection, beside the pointer without one, and kept
// inside the work area the desktop leaves (here set by hand as a panel would).
TEST_F(ControllerDesktopTest, CardLandsBelowTheSelectionOrBesideThePointerInsideTheWorkArea) {
    NEED_TEXT_APP();
    startClient();
    makeController(false);
    showCard();
    const QRect line(int(client->line.x), int(client->line.y), int(client->line.width),
                     int(client->line.height));
    EXPECT_EQ(controller->panel()->contentFrame().top(), line.bottom() + 1 + 10);
    controller->dismiss();

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect full = screen->geometry();
    ASSERT_EQ(
        test::runTool(
            {"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
             "0, 0, " + std::to_string(full.width()) + ", " + std::to_string(full.height() - 100)})
            .status,
        0);
    ASSERT_TRUE(waitUntil([&] {
        return screen->availableGeometry().height() == full.height() - 100;
    })) << "Qt did not take the work area";
    const auto layout = CardScreens::layout();
    const platform::Point middle = CardScreens::fromQt(QPointF(300, 300), layout);
    controller->show(stocks(), std::nullopt, false, middle);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->panel()));
    EXPECT_EQ(controller->panel()->contentFrame().topLeft(), QPoint(314, 314))
        << "14 points right of and below the pointer";

    // In the corner the work area leaves, the card turns left and up and stays 8 points in.
    const platform::Point corner =
        CardScreens::fromQt(QPointF(full.width() - 5, full.height() - 105), layout);
    controller->show(stocks(), std::nullopt, false, corner);
    QTest::qWait(200);
    const QRect frame = controller->panel()->contentFrame();
    EXPECT_LE(frame.right() + 1, full.width() - 8);
    EXPECT_LE(frame.bottom() + 1, full.height() - 100 - 8);
}

// Two monitors side by side (the server's screen cut in two by xrandr before the test starts):
// a pointer on the right one puts the card there, inside that monitor.
TEST_F(ControllerDesktopTest, CardGoesToTheMonitorOfThePointer) {
    if (QGuiApplication::screens().size() < 2) {
        GTEST_SKIP() << "one monitor here";
    }
    makeController(false);
    QScreen* right = QGuiApplication::screens()[1];
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->geometry().x() > right->geometry().x()) {
            right = s;
        }
    }
    const QRect monitor = right->availableGeometry();
    const auto layout = CardScreens::layout();
    for (const QPoint at : {monitor.center(), monitor.bottomRight() - QPoint(3, 3)}) {
        controller->show(stocks(), std::nullopt, false, CardScreens::fromQt(QPointF(at), layout));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->panel()));
        QTest::qWait(200);
        const QRect frame = controller->panel()->contentFrame();
        EXPECT_TRUE(monitor.adjusted(8, 8, -8, -8).contains(frame))
            << "card at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height();
    }
}

// Review sheets of what the controller writes on the card, light and dark; 1x here, 2x under
// QT_SCALE_FACTOR=2.
TEST_F(ControllerDesktopTest, ReviewScreenshots) {
    NEED_TEXT_APP();
    startClient();
    makeController(true);
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QString density = ratio > 1.5 ? QStringLiteral("2x") : QStringLiteral("1x");

    struct State {
        const char* name;
        std::function<void()> act;
    };
    const auto finish = [&] {
        jobs.runAll();
        QTest::qWait(100);
    };
    const std::vector<State> states{
        {"progress", [&] { controller->pick(controller->cardView()->hits[1]); }},
        {"success",
         [&] {
             nextOutcome = JumpProbe::Outcome{};
             nextOutcome.success = true;
             nextOutcome.target = "同花顺";
             controller->pick(controller->cardView()->hits[1]);
             finish();
         }},
        {"failure",
         [&] {
             nextOutcome = JumpProbe::Outcome{};
             nextOutcome.target = "同花顺";
             nextOutcome.targetID = "ths";
             nextOutcome.problem = "同花顺没有在 8 秒内显示主窗口";
             controller->pick(controller->cardView()->hits[1]);
             finish();
         }},
        {"ask",
         [&] {
             controller->askPeer(
                 PeerAskKind::idle, "书房的电脑", [] {}, [] {}, [] {});
         }},
        {"sending",
         [&] {
             controller->setRemoteActionsAvailable(true);
             controller->sendToPeer(controller->cardView()->hits[0], RemoteAction::open);
         }},
        {"send-failed",
         [&] {
             controller->setRemoteActionsAvailable(true);
             controller->setStatus("另一台没连上，先确认两台在同一网络", true);
             controller->showActionChoices(
                 "重试", [] {}, "在本机打开", [] {});
         }},
        {"notthis", [&] { controller->markNotThis(controller->cardView()->hits[2]); }},
        {"pinlimit",
         [&] {
             controller->pinnedCardCount = [] { return 5; };
             controller->pinCard();
         }},
    };
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        AppAppearance::shared().setApplicationAppearance(appearance);
        for (const State& state : states) {
            showCard();
            state.act();
            QTest::qWait(250);
            const QRect area = controller->panel()->geometry().adjusted(-12, -12, 12, 12);
            const QPixmap shot = controller->panel()->screen()->grabWindow(
                0, area.x(), area.y(), area.width(), area.height());
            const QString file = screenshotFolder() +
                                 QStringLiteral("/card-controller-%1-%2-%3.png")
                                     .arg(QString::fromLatin1(state.name),
                                          appearance == Appearance::dark ? QStringLiteral("dark")
                                                                         : QStringLiteral("light"),
                                          density);
            EXPECT_TRUE(shot.save(file)) << file.toStdString();
            controller->pinnedCardCount = nullptr;
            controller->setRemoteActionsAvailable(false);
            controller->dismiss();
            bringToFront(client->window);
        }
    }
}

// A jump types into a market application while a card has the keyboard (it went to the card
// that was in front): the keys the program posts pass the card untouched, the floating one and
// a pinned one alike, while the user's own keys still drive them.
TEST_F(ControllerDesktopTest, OwnPostedKeysPassACardThatHasTheKeyboard) {
    NEED_TEXT_APP();
    startClient();
    makeController(true);
    auto poster = platform::x11::createKeyPoster(journal);
    const auto type = [&](std::uint32_t keyCode, std::uint32_t modifiers = 0) {
        for (const bool down : {true, false}) {
            ASSERT_TRUE(poster->post({keyCode, down, modifiers, 0}));
        }
    };
    showCard();
    ASSERT_TRUE(waitUntil([&] { return focusedWindow() == id(controller->panel()); }));
    type(PaperKey::downArrow);
    type(19);                                   // the digit 2, which would pick the second row
    type(8, platform::HotkeyModifier::control); // Ctrl+C, which the card would hand to the client
    type(PaperKey::escape);
    QTest::qWait(400);
    EXPECT_TRUE(controller->isVisible()) << "an own Esc closed the card";
    EXPECT_FALSE(controller->cardView()->selectedGlobal) << "an own arrow moved the selection";
    EXPECT_TRUE(performed.empty()) << "an own digit started a jump";
    ASSERT_EQ(xdotool({"key", "Down", "x"}), 0);
    EXPECT_TRUE(waitUntil([&] { return controller->cardView()->selectedGlobal == 0; }))
        << "the user's key still moves it";
    EXPECT_EQ(pressedKeys(1), "key X;") << "the own Ctrl+C was not handed on, the user's X was";

    controller->pinCard();
    ASSERT_EQ(controller->pinnedCards().count(), 1);
    PinnedResultCardWindowController* pinned = controller->pinnedCards().cards().back();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinned->panel()));
    ASSERT_TRUE(waitUntil([&] { return focusedWindow() == id(pinned->panel()); }));
    type(18); // the digit 1
    type(PaperKey::escape);
    QTest::qWait(400);
    EXPECT_TRUE(jobs.pending() == 0 && performed.empty()) << "an own digit picked on the pin";
    EXPECT_EQ(controller->pinnedCards().count(), 1) << "an own Esc closed the pinned card";
    ASSERT_EQ(xdotool({"key", "1"}), 0);
    EXPECT_TRUE(waitUntil([&] { return jobs.pending() > 0; })) << "the user's digit picks";
    jobs.runAll();
}

// The panels follow a compositing manager started and stopped while a card is shown: the card
// stays where it is and is drawn anew each time, as the screen shows. With one the corners
// outside the rounded card show what lies below and the card casts a shadow; without one the
// window is cut to the card and casts none.
TEST_F(ControllerDesktopTest, CardIsRedrawnAsTheCompositorComesAndGoes) {
    makeController(false);
    // A blue page the card lies on, drawn alike with and without a compositing manager: the
    // card's corners show it or the card's paper, its shadow darkens it.
    struct BluePage final : QWidget {
        void paintEvent(QPaintEvent*) override {
            QPainter(this).fillRect(rect(), QColor(0x20, 0x50, 0xc0));
        }
    } backdrop;
    backdrop.setWindowTitle(QStringLiteral("页面"));
    backdrop.setGeometry(240, 40, 600, 600);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    const auto show = [&] {
        const QRect selected(backdrop.mapToGlobal(QPoint(100, 80)), QSize(60, 20));
        const platform::Rect s = CardScreens::fromQt(selected, CardScreens::layout());
        controller->show(stocks(), s, false, {s.x, s.y});
        return QTest::qWaitForWindowExposed(controller->panel());
    };
    // Where the card will be, and what the page shows there before it comes.
    ASSERT_TRUE(show());
    const QRect frame = controller->panel()->contentFrame();
    controller->dismiss();
    QTest::qWait(300);
    const QPoint corner = frame.topLeft() + QPoint(1, 1);
    const QPoint shadow(frame.center().x(), frame.bottom() + 8);
    const QPoint inside(frame.center().x(), frame.bottom() - 4);
    ASSERT_TRUE(backdrop.geometry().contains(shadow)) << "the page lies under the shadow";
    const QRgb cornerBefore = screenPixel(corner);
    const QRgb shadowBefore = screenPixel(shadow);
    // The top-level window the pointer is over there, as the display tells it.
    const auto windowUnder = [&](QPoint at) {
        const std::string shell =
            test::runTool({"xdotool", "mousemove", "--sync", std::to_string(at.x()),
                           std::to_string(at.y()), "getmouselocation", "--shell"})
                .output;
        const std::size_t at_ = shell.find("WINDOW=");
        return at_ == std::string::npos ? std::string() : trimmed(shell.substr(at_ + 7));
    };
    const std::string pageUnderShadow = windowUnder(shadow);
    xdotool({"mousemove", "1", "1"});

    ASSERT_TRUE(show());
    ASSERT_EQ(controller->panel()->contentFrame(), frame);
    QTest::qWait(300);
    const QRgb paper = screenPixel(inside);
    EXPECT_NE(paper, shadowBefore);
    const auto opaqueShown = [&] {
        return screenPixel(corner) == cornerBefore && screenPixel(shadow) == shadowBefore &&
               screenPixel(inside) == paper;
    };
    EXPECT_TRUE(waitUntil(opaqueShown)) << "cut to the card, no shadow";

    if (!startCompositor()) {
        GTEST_SKIP() << "xcompmgr did not start (package xcompmgr)";
    }
    EXPECT_EQ(controller->panel()->contentFrame(), frame) << "the card stays where it is";
    EXPECT_FALSE(controller->panel()->shadowMargins().isNull());
    EXPECT_TRUE(waitUntil([&] {
        const int under = qGray(screenPixel(shadow));
        const int page = qGray(shadowBefore);
        const QRgb seen = screenPixel(corner);
        return under < page - 4 && under > page - 60 && screenPixel(inside) == paper &&
               qBlue(seen) > qRed(seen) + 80 && qBlue(seen) > 0x80;
    })) << "drawn again with a soft shadow below and see-through corners: under "
        << std::hex << screenPixel(shadow) << " was " << shadowBefore << ", corner "
        << screenPixel(corner) << " was " << cornerBefore;
    const std::string depth = test::runTool({"xwininfo", "-id", id(controller->panel())}).output;
    EXPECT_NE(depth.find("Depth: 32"), std::string::npos) << depth;
    // The pointer over the shadow is over the page below, as with no card there; over the
    // card it is over the card.
    EXPECT_EQ(windowUnder(shadow), pageUnderShadow);
    EXPECT_NE(windowUnder(inside), pageUnderShadow);
    xdotool({"mousemove", "1", "1"});

    ASSERT_TRUE(stopCompositor());
    EXPECT_EQ(controller->panel()->contentFrame(), frame);
    EXPECT_TRUE(controller->panel()->shadowMargins().isNull());
    EXPECT_TRUE(waitUntil(opaqueShown))
        << "drawn again cut and opaque: corner " << std::hex << screenPixel(corner) << " was "
        << cornerBefore << ", under " << screenPixel(shadow) << " was " << shadowBefore;
}

// What the display maps on its root while a bubble first shows: only the bubble, a tool tip of
// the card's own window, already in its place; no window of its own flashing at the screen's
// corner or standing in a taskbar.
TEST_F(ControllerDesktopTest, FirstBubbleShowMapsNoWindowButTheCards) {
    NEED_TEXT_APP();
    startClient();
    makeController(false);
    AppSettings settings = controller->settings();
    settings.showNotThis = true;
    controller->applySettings(settings);
    showCard();

    // Another client watching the root window's children come and go.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    struct Mapped {
        xcb_window_t window;
        bool overrideRedirect;
    };
    std::vector<Mapped> mapped;
    std::vector<xcb_window_t> created;
    std::vector<QPoint> movedAfterMap;
    const auto readEvents = [&] {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY:
                created.push_back(reinterpret_cast<xcb_create_notify_event_t*>(event)->window);
                break;
            case XCB_MAP_NOTIFY: {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                mapped.push_back({map->window, map->override_redirect != 0});
                break;
            }
            case XCB_CONFIGURE_NOTIFY:
                if (!mapped.empty()) {
                    const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                    if (configure->window == mapped.back().window) {
                        movedAfterMap.emplace_back(configure->x, configure->y);
                    }
                }
                break;
            default:
                break;
            }
            std::free(event);
        }
    };

    ResultCardView* card = controller->cardView();
    ASSERT_TRUE(test::pointToNotThis(*card, 1, &pointAt));
    QTest::qWait(300);
    readEvents();

    QWidget* bubble = card->notThisTooltip();
    ASSERT_NE(bubble, nullptr);
    const auto window = xcb_window_t(bubble->winId());
    ASSERT_EQ(mapped.size(), 1u) << "windows mapped on the root: " << mapped.size();
    EXPECT_EQ(mapped[0].window, window) << "the bubble's own window, nothing else";
    EXPECT_TRUE(mapped[0].overrideRedirect) << "a tool tip: no frame, no taskbar entry";
    for (const QPoint at : movedAfterMap) {
        EXPECT_EQ(at, bubble->geometry().topLeft()) << "moved after it was shown";
    }
    const std::string panelHex =
        QStringLiteral("0x%1").arg(controller->panel()->winId(), 0, 16).toStdString();
    EXPECT_NE(test::xprop(bubble, "WM_TRANSIENT_FOR").find("# " + panelHex), std::string::npos)
        << test::xprop(bubble, "WM_TRANSIENT_FOR") << " rather than the card's " << panelHex;
    EXPECT_NE(test::xprop(bubble, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_TOOLTIP"),
              std::string::npos);

    // Once more on another row: the same window, nothing new made.
    mapped.clear();
    created.clear();
    ResultRowView* other = card->rows()[2];
    pointAt(other, QPoint(40, other->height() / 2));
    pointAt(other->notThisButton(), other->notThisButton()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return card->isNotThisBubbleShown(); }, 3000));
    QTest::qWait(200);
    readEvents();
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(card->notThisTooltip(), bubble);
    xcb_disconnect(c);
}

// The review sheets of the card's surfaces on a page, light and dark, once without and once
// with a compositing manager: the floating card, its ask, a notice, the not-this bubble and a
// deck of pinned cards. Without one each window is cut to its rounded box and opaque; with one
// the corners show the page and every card casts its soft shadow.
class SurfacesDesktopTest : public ControllerDesktopTest {};

TEST_F(SurfacesDesktopTest, ReviewScreenshots) {
    makeController(false);
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QString density = ratio > 1.5 ? QStringLiteral("2x") : QStringLiteral("1x");
    test::Backdrop backdrop;
    backdrop.move(240, 40);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    const auto showCard = [&](bool notThis) {
        AppSettings settings = controller->settings();
        settings.showNotThis = notThis;
        controller->applySettings(settings);
        const QRect selected(backdrop.mapToGlobal(backdrop.selection().topLeft()),
                             backdrop.selection().size());
        const platform::Rect s = CardScreens::fromQt(selected, CardScreens::layout());
        controller->show(stocks(), s, false, {s.x, s.y});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->panel()));
    };
    // What a state shows: the windows to take in the picture.
    struct State {
        const char* name;
        std::function<std::vector<QWidget*>()> make;
    };
    const std::vector<State> states{
        {"card",
         [&] {
             showCard(false);
             return std::vector<QWidget*>{controller->panel()};
         }},
        {"ask",
         [&] {
             showCard(false);
             controller->askPeer(
                 PeerAskKind::idle, "书房的电脑", [] {}, [] {}, [] {});
             return std::vector<QWidget*>{controller->panel()};
         }},
        {"notice",
         [&] {
             controller->showNotice({"需要辅助功能权限",
                                     "禾鸢要读取你选中的文字，需要在系统设置里打开辅助功能权限。",
                                     "打开系统设置",
                                     std::string("好"),
                                     {},
                                     false,
                                     false,
                                     [] {}});
             EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->panel()));
             return std::vector<QWidget*>{controller->panel()};
         }},
        {"bubble",
         [&] {
             showCard(true);
             ResultCardView* card = controller->cardView();
             EXPECT_TRUE(test::pointToNotThis(*card, 1, &pointAt));
             return std::vector<QWidget*>{controller->panel(), card->notThisTooltip()};
         }},
        {"pinned",
         [&] {
             std::vector<QWidget*> windows;
             for (int i = 0; i < 3; ++i) {
                 showCard(false);
                 controller->pinCard();
                 PinnedResultCardWindowController* pinned =
                     controller->pinnedCards().cards().back();
                 const QRect frame = pinned->panel()->frame();
                 pinned->panel()->setFrame(frame.translated(-60 + 70 * i, -30 + 40 * i));
                 EXPECT_TRUE(QTest::qWaitForWindowExposed(pinned->panel()));
                 windows.push_back(pinned->panel());
             }
             return windows;
         }},
    };
    for (const bool composited : {false, true}) {
        if (composited && !startCompositor()) {
            GTEST_SKIP() << "xcompmgr did not start (package xcompmgr)";
        }
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            AppAppearance::shared().setApplicationAppearance(appearance);
            backdrop.update();
            for (const State& state : states) {
                xdotool({"mousemove", "1", "1"});
                const std::vector<QWidget*> windows = state.make();
                QTest::qWait(300);
                QRect area;
                for (const QWidget* window : windows) {
                    area = area.united(window->geometry());
                }
                area = area.adjusted(-24, -24, 24, 24);
                const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
                    0, area.x(), area.y(), area.width(), area.height());
                const QString file =
                    screenshotFolder() +
                    QStringLiteral("/card-surface-%1-%2-%3-%4.png")
                        .arg(QString::fromLatin1(state.name),
                             composited ? QStringLiteral("composited") : QStringLiteral("opaque"),
                             appearance == Appearance::dark ? QStringLiteral("dark")
                                                            : QStringLiteral("light"),
                             density);
                EXPECT_TRUE(shot.save(file)) << file.toStdString();
                controller->dismiss();
                controller->closeAllPinnedCards();
                QTest::qWait(100);
            }
        }
    }
}

} // namespace
