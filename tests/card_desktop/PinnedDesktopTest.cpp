// Pinned cards on a desktop of their own: their panels under openbox (and without a window
// manager, scripts/with-test-service.sh desktop-bare), xdotool as the user and xprop to read
// what the window manager is told.

#include "CardDesktopFixture.h"
#include "card/CardScreens.h"
#include "card/PinnedCardPanel.h"
#include "card/PinnedCards.h"
#include "card/PinnedResultCardWindowController.h"
#include "card/ResultRowView.h"
#include "support/DesktopTest.h"
#include "support/TextAppProcess.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <functional>

using namespace nerevo;
using namespace nerevo::test;

namespace {

// Fixture for the pinned card tests. pin() builds a controller without showing it, and front()
// brings it up and waits until the desktop has settled, so a test goes pin, front, then xdotool
// input, then waitUntil on the outcome. The window manager and the X server answer in their own
// time, which is why the tests poll for a state that input has to bring about.
class PinnedDesktopTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so it has to be asked
        // for here before going on.
        if (IsSkipped()) {
            return;
        }
        QDir().mkpath(screenshotFolder());
    }

    // A pinned card whose floating card stood at the Qt point, not shown yet.
    std::unique_ptr<PinnedResultCardWindowController>
    pin(std::vector<StockHit> hits, QPoint at, double width = 240,
        ResultCardOverflowMode mode = ResultCardOverflowMode::pages, double scale = 1) {
        const platform::ScreenLayout screens = CardScreens::layout();
        // The controller takes its frame in platform coordinates, so the Qt rectangle is converted
        // with the same screen layout. The width is cut to a whole number and the height is fixed
        // at 300.
        const platform::Rect frame =
            CardScreens::fromQt(QRect(at, QSize(int(width), 300)), screens);
        auto card = std::make_unique<PinnedResultCardWindowController>(
            std::move(hits), QStringLiteral("同花顺"), mode, 0, scale, frame,
            PinnedResultCardWindowController::Options{});
        return card;
    }
    // Waits in three stages: the panel is exposed, it has the focus, and it stands in its place.
    // Pointer positions and geometry read before the last stage could belong to a window still
    // being moved. The assertions here return from this helper and not from the calling test.
    static void front(PinnedResultCardWindowController& card) {
        card.bringToFront();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.panel()));
        ASSERT_TRUE(waitUntil([&] { return focusedWindow() == id(card.panel()); }))
            << "focus on " << focusedWindow();
        ASSERT_TRUE(waitUntil([&] { return placed(card.panel()); }));
    }
    // Presses on the grip and moves the pointer on from there a step at a time until the panel
    // has followed (done), then lets go. The window manager resizes only once it has taken the
    // grip's request, which on a busy machine comes a while after the press; a release before
    // that would leave it resizing into the next case.
    template <class Done>
    static ::testing::AssertionResult dragFrom(const QWidget* grip, QPoint at, QPoint step,
                                               Done done) {
        // xdotool speaks the display's pixels, Qt its own points.
        const QPointF start = QPointF(grip->mapToGlobal(at)) * grip->devicePixelRatioF();
        // Each position is counted from the press point and not from the last position, so
        // rounding does not add up. With a step of (10, 0), i = 0 is the press itself and i = 4 is
        // 40 display pixels to the right of it.
        const auto moveTo = [&](int i) {
            // No --sync while the button is held: it can wait for ever there.
            return xdotool({"mousemove", std::to_string(int(std::lround(start.x())) + step.x() * i),
                            std::to_string(int(std::lround(start.y())) + step.y() * i)});
        };
        if (moveTo(0) != 0 || xdotool({"mousedown", "1"}) != 0) {
            return ::testing::AssertionFailure() << "xdotool failed";
        }
        // Read before the first move, so that a failure can tell a press that missed the grip from
        // a drag that was not followed.
        const std::string pressed = runTool({"xdotool", "getmouselocation"}).output;
        bool followed = false;
        // At most 40 steps, each giving the panel a timeout of 100 to follow before the next. A
        // step of 10 thus moves the pointer 400 display pixels at the furthest.
        for (int i = 1; i <= 40 && !followed; ++i) {
            moveTo(i);
            followed = waitUntil(done, 100);
        }
        // Let go on both outcomes, before either return: a button left down would carry over into
        // the next test.
        xdotool({"mouseup", "1"});
        if (followed) {
            return ::testing::AssertionSuccess();
        }
        // The failure text sets Qt's idea of the window beside the server's, since a difference
        // between the two puts the grip somewhere other than where the pointer pressed.
        const QRect frame = grip->window()->geometry();
        return ::testing::AssertionFailure()
               << "the panel did not follow; pressed at " << pressed << "the grip's window "
               << id(grip->window()) << " at " << frame.x() << "," << frame.y() << " "
               << frame.width() << "x" << frame.height() << " to Qt, and to the server: "
               << runTool({"xwininfo", "-id", id(grip->window())}).output;
    }
    // One value per row in row order, so comparing with a filled vector checks the number of rows
    // as well as their badges.
    static std::vector<double> badgeAlphas(const ResultCardView& card) {
        std::vector<double> alphas;
        for (const ResultRowView* row : card.rows()) {
            alphas.push_back(row->numberBadge()->alpha());
        }
        return alphas;
    }
    // The variable's presence is what counts; set to an empty text it still means a bare run.
    static bool bare() {
        // Set for the run without a window manager.
        return std::getenv("NEREVO_TEST_BARE") != nullptr;
    }
};

} // namespace

TEST_F(PinnedDesktopTest, BroughtToFrontItTakesTheKeyboardAndEscClosesIt) {
    NEED_TEXT_APP();
    // Another application holds the focus first, so that the card has to take the keyboard from
    // someone.
    auto client = TextApp::start({"--at", "60,60", "--line", "贵州茅台 600519"});
    ASSERT_NE(client, nullptr);
    // Without a window manager there is no one to ask for activation: the focus is set.
    ASSERT_EQ(xdotool({bare() ? "windowfocus" : "windowactivate", "--sync", client->window}), 0);
    ASSERT_TRUE(waitUntil([&] { return focusedWindow() == client->window; }));

    auto card = pin(manyStocks(3), QPoint(300, 200));
    int closed = 0;
    // The test stands in for the card's owner here: the controller reports the wish to close, and
    // the handler does the closing by calling closeWindow().
    card->onClose = [&](PinnedResultCardWindowController& which) {
        ++closed;
        which.closeWindow();
    };
    front(*card);
    EXPECT_TRUE(card->cardView()->isActiveCard());
    EXPECT_EQ(card->panel()->geometry().topLeft(), QPoint(300, 200)) << "where the card was";

    const std::string type = xprop(card->panel(), "_NET_WM_WINDOW_TYPE");
    // The equals sign before and the line break after the name make this an exact match: a list
    // with a second type in it would fail.
    EXPECT_NE(type.find("= _NET_WM_WINDOW_TYPE_UTILITY\n"), std::string::npos) << type;
    // 4294967295 is 0xFFFFFFFF, the desktop number by which a window asks to be shown on all
    // desktops.
    EXPECT_NE(xprop(card->panel(), "_NET_WM_DESKTOP").find("4294967295"), std::string::npos);
    EXPECT_NE(xprop(card->panel(), "WM_HINTS").find("input or input focus: True"),
              std::string::npos);
    // These states are kept by the window manager, so a bare run has none to read. The card was
    // not made topmost, hence no above state.
    if (!bare()) {
        const std::string state = xprop(card->panel(), "_NET_WM_STATE");
        EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
        EXPECT_EQ(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
    }

    std::vector<std::string> picked;
    card->onPick = [&](const StockHit& hit) { picked.push_back(hit.entry->code); };
    // Digits count from one and hits() from zero, so the key 2 has to pick hits()[1].
    ASSERT_EQ(xdotool({"key", "2"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !picked.empty(); }));
    EXPECT_EQ(picked, std::vector<std::string>{card->hits()[1].entry->code}) << "a digit picks";

    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return closed == 1; }));
    EXPECT_FALSE(card->panel()->isVisible());
}

TEST_F(PinnedDesktopTest, ControlWClosesOneAndControlAltWAll) {
    PinnedCards list;
    const platform::ScreenLayout screens = CardScreens::layout();
    // Cards 240 wide at 80, 420 and 760 leave gaps of 100 between them (80 + 240 = 320, the next
    // starts at 420), so none covers another.
    for (const int x : {80, 420, 760}) {
        list.pin(manyStocks(3), QStringLiteral("同花顺"), ResultCardOverflowMode::pages, 0, 1,
                 CardScreens::fromQt(QRect(x, 150, 240, 300), screens));
    }
    // Taken once, in pinning order, so the later checks can name cards by index. Index 2 is the
    // first to be closed and is not touched after that.
    std::vector<PinnedResultCardWindowController*> cards = list.cards();
    ASSERT_EQ(cards.size(), 3u);
    ASSERT_TRUE(waitUntil([&] { return focusedWindow() == id(cards[2]->panel()); }))
        << "the newest card has the keyboard";
    // A loaded window manager can still be working through the older cards' activations:
    // the key goes out once the focus has stayed on the newest card.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The condition is never true, so this waits out its whole timeout.
        waitUntil([] { return false; }, 400);
        if (focusedWindow() == id(cards[2]->panel())) {
            break;
        }
        front(*cards[2]);
    }
    // The loop may run out of attempts without a settled focus; this stops the test before the key
    // goes to some other window.
    ASSERT_EQ(focusedWindow(), id(cards[2]->panel()));
    ASSERT_EQ(xdotool({"key", "ctrl+w"}), 0);
    EXPECT_TRUE(waitUntil([&] { return list.count() == 2; }));
    EXPECT_EQ(list.cards(), (std::vector{cards[0], cards[1]}));

    // The keys go to one of the two cards left, and both have to disappear.
    front(*cards[0]);
    ASSERT_EQ(xdotool({"key", "ctrl+alt+w"}), 0);
    EXPECT_TRUE(waitUntil([&] { return list.count() == 0; }));
}

TEST_F(PinnedDesktopTest, PressOnAnInactiveCardGivesItTheKeyboard) {
    auto left = pin(manyStocks(3), QPoint(100, 150));
    auto right = pin(manyStocks(4), QPoint(500, 150));
    std::vector<std::string> picked;
    left->onPick = [&](const StockHit& hit) { picked.push_back(hit.entry->code); };
    // Left first and right second: the later call takes the focus away from the left card, which
    // makes it the inactive one to press on.
    front(*left);
    front(*right);
    // Losing the focus reaches the card as an event of its own, so the badges are read after the
    // card has become inactive.
    EXPECT_TRUE(waitUntil([&] { return !left->cardView()->isActiveCard(); }));
    EXPECT_EQ(badgeAlphas(*left->cardView()), std::vector<double>(3, 0.25));
    EXPECT_EQ(badgeAlphas(*right->cardView()), std::vector<double>(4, 1.0));

    // The second row, pressed 60 from its left edge and at half its height. That one click has to
    // do two things: bring the keyboard to the left card and pick hits()[1].
    ResultRowView* row = left->cardView()->rows()[1];
    ASSERT_EQ(pointAt(row, QPoint(60, row->height() / 2)), 0);
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    EXPECT_TRUE(waitUntil([&] { return focusedWindow() == id(left->panel()); }))
        << "focus on " << focusedWindow();
    EXPECT_TRUE(waitUntil([&] { return !right->cardView()->isActiveCard(); }));
    EXPECT_EQ(badgeAlphas(*left->cardView()), std::vector<double>(3, 1.0));
    EXPECT_EQ(badgeAlphas(*right->cardView()), std::vector<double>(4, 0.25));
    EXPECT_EQ(picked, std::vector<std::string>{left->hits()[1].entry->code}) << "the press picks";
}

TEST_F(PinnedDesktopTest, DraggingTheRightEdgeResizesTheCard) {
    // 25 stocks in scroll mode, so that the list's height can differ from the height of its
    // content and a resize of the panel shows in the list.
    auto card = pin(manyStocks(25), QPoint(200, 120), 240, ResultCardOverflowMode::scroll);
    front(*card);
    const QRect before = card->panel()->geometry();
    ResultCardView* view = card->cardView();
    const int listBefore = view->listScrollView()->height();
    // The grips are addressed by index: 2 is the right edge here, and 3 below is the bottom one. A
    // change of their order breaks both drags.
    QWidget* grip = card->panel()->edgeGrips()[2];
    // At a pixel ratio of 1 the fourth step of 10 is the first to reach the 40 asked for.
    EXPECT_TRUE(dragFrom(grip, QPoint(2, grip->height() / 2), QPoint(10, 0), [&] {
        return card->panel()->width() >= before.width() + 40;
    })) << card->panel()->width();
    EXPECT_EQ(card->panel()->geometry().left(), before.left());
    // The panel is resized from outside and the card takes the width over afterwards, so the two
    // may differ for a moment.
    EXPECT_TRUE(waitUntil([&] { return int(view->cardWidth()) == card->panel()->width(); }))
        << "applied to the card";
    // Rows are 32 narrower than the panel: at 280 wide they measure 248.
    EXPECT_EQ(view->rows()[0]->width(), card->panel()->width() - 32);
    EXPECT_EQ(view->listScrollView()->height(), listBefore) << "the height is the user's";

    // The bottom edge: the list takes what the panel gives it.
    QWidget* bottom = card->panel()->edgeGrips()[3];
    // Upwards, so the list shrinks. The limit is strict: at a pixel ratio of 1, four steps of 15
    // make just 60, and the fifth is the first that can pass it.
    EXPECT_TRUE(dragFrom(bottom, QPoint(bottom->width() / 2, 2), QPoint(0, -15),
                         [&] { return view->listScrollView()->height() < listBefore - 60; }));
}

TEST_F(PinnedDesktopTest, TopmostSetsTheAboveState) {
    if (bare()) {
        GTEST_SKIP() << "the above state is the window manager's";
    }
    auto card = pin(manyStocks(3), QPoint(300, 200));
    front(*card);
    card->toggleTopmost();
    // The state is set by the window manager on request, so it is polled and not read once.
    EXPECT_TRUE(waitUntil([&] {
        return xprop(card->panel(), "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE") !=
               std::string::npos;
    }));
    EXPECT_NE(xprop(card->panel(), "_NET_WM_WINDOW_TYPE").find("= _NET_WM_WINDOW_TYPE_UTILITY\n"),
              std::string::npos)
        << "the type survives the change of flags";
    // Changing the flags must not cost the card its keyboard focus.
    EXPECT_EQ(focusedWindow(), id(card->panel()));
    card->toggleTopmost();
    EXPECT_TRUE(waitUntil([&] {
        return xprop(card->panel(), "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE") ==
               std::string::npos;
    }));
}

TEST_F(PinnedDesktopTest, RightClickOpensTheMenu) {
    auto card = pin(manyStocks(3), QPoint(300, 200));
    // The number of other cards comes from this callback. With 2 the menu offers to close 2
    // others, and 3 in all once this card is counted.
    card->siblingCount = [] { return 2; };
    front(*card);
    ResultRowView* row = card->cardView()->rows()[0];
    ASSERT_EQ(pointAt(row, QPoint(60, row->height() / 2)), 0);
    ASSERT_EQ(xdotool({"click", "3"}), 0);
    EXPECT_TRUE(waitUntil([&] { return card->contextMenu()->isVisible(); }));
    QStringList titles;
    for (QAction* action : card->contextMenu()->actions()) {
        if (!action->isSeparator()) {
            titles << action->text();
        }
    }
    EXPECT_EQ(titles, (QStringList{"关闭这张", "关闭其他（2）", "全部关闭（3）", "置顶"}));
    // Escape goes to the open menu here and closes that.
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !card->contextMenu()->isVisible(); }));
}

// The review sheets of pinned cards over a test window, light and dark: page mode, scroll
// mode, topmost, inactive beside an active one, the ask, and the console's thumbnails.
TEST_F(PinnedDesktopTest, ReviewScreenshots) {
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // The file name knows two densities: a ratio of exactly 1.5 still counts as 1x, anything above
    // it as 2x.
    const QString density = ratio > 1.5 ? QStringLiteral("2x") : QStringLiteral("1x");
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        AppAppearance::shared().setApplicationAppearance(appearance);
        const QString look =
            appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        Backdrop backdrop;
        backdrop.move(20, 20);
        backdrop.resize(900, 620);
        backdrop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
        const auto save = [&](const QString& name, const QRect& area) {
            // Gives the windows time to paint and the window manager time to restack them before
            // the screen is read.
            QTest::qWait(150);
            EXPECT_GT(area.width(), 100) << name.toStdString() << " " << look.toStdString();
            // Window 0 stands for the whole screen, so the picture holds whatever is visible in
            // the area, the cards above the backdrop included, and not one widget alone.
            const QPixmap shot =
                backdrop.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            const QString file = screenshotFolder() +
                                 QStringLiteral("/pinned-%1-%2-%3.png").arg(name, look, density);
            EXPECT_TRUE(shot.save(file)) << file.toStdString();
        };
        const QRect area(20, 20, 900, 620);

        {
            // The cards live as long as this block, so they are gone before the next pictures are
            // taken.
            auto paged = pin(manyStocks(14), QPoint(60, 60));
            paged->cardView()->goToPage(1);
            auto scrolled =
                pin(manyStocks(25), QPoint(380, 60), 260, ResultCardOverflowMode::scroll);
            scrolled->cardView()->scrollToRow(6);
            // The order decides the picture: the scrolled card comes last and stays active, which
            // leaves the page card inactive for the second shot.
            front(*paged);
            front(*scrolled);
            save(QStringLiteral("pages-scroll"), area);
            // The page card is the inactive one now.
            save(QStringLiteral("inactive"), paged->panel()->geometry());
            scrolled->toggleTopmost();
            save(QStringLiteral("topmost"), scrolled->panel()->geometry());
        }
        {
            auto asking = pin(manyStocks(3), QPoint(100, 100));
            asking->showAsk(PeerAskKind::idle, "书房的电脑", {}, {}, {});
            front(*asking);
            save(QStringLiteral("ask"), asking->panel()->geometry());
        }
        {
            std::vector<std::unique_ptr<PinnedResultCardWindowController>> cards;
            cards.push_back(pin(manyStocks(3), QPoint(60, 60)));
            cards.push_back(pin(manyStocks(14), QPoint(60, 60)));
            cards.push_back(
                pin(manyStocks(25), QPoint(60, 60), 260, ResultCardOverflowMode::scroll));
            cards.push_back(pin({stock("600519", "贵州茅台")}, QPoint(60, 60)));
            cards[2]->toggleTopmost();
            // The panel is off the screen when its summary is asked for, so the thumbnail cannot
            // depend on a visible window.
            cards[2]->panel()->hide();
            // The console's boxes: 160 × 120 points.
            const QSize box(160, 120);
            // Four boxes and five gaps of 10 make 690 points across (4 × 160 + 50); 60 points
            // beyond the box height hold the margin and two lines of text. At a ratio of 2 the
            // image is 1380 × 360 pixels.
            QImage sheet(int(ratio * (box.width() * 4 + 50)), int(ratio * (box.height() + 60)),
                         QImage::Format_ARGB32_Premultiplied);
            // From here on the painter works in points, so the positions below are the same at
            // each density.
            sheet.setDevicePixelRatio(ratio);
            sheet.fill(appearance == Appearance::dark ? QColor(0x1e, 0x1e, 0x20)
                                                      : QColor(0xf2, 0xf1, 0xec));
            QPainter painter(&sheet);
            painter.setFont(SettingsTheme::font(10));
            for (std::size_t i = 0; i < cards.size(); ++i) {
                const PinnedCardSummary summary = cards[i]->summary(box.width(), box.height());
                // The thumbnail is optional, and the check has to come before it is dereferenced
                // below.
                ASSERT_TRUE(summary.thumbnail);
                // The boxes start at 10, 180, 350 and 520; the last ends at 680 and leaves the
                // right margin of 10.
                const QPoint at(10 + int(i) * (box.width() + 10), 10);
                painter.drawImage(QRect(at, box), *summary.thumbnail);
                painter.setPen(appearance == Appearance::dark ? Qt::white : Qt::black);
                // A one-wide outline is drawn one beyond the rectangle's right and bottom, so it
                // is shrunk by one to stay on the box.
                painter.drawRect(QRect(at, box).adjusted(0, 0, -1, -1));
                painter.drawText(at + QPoint(0, box.height() + 16),
                                 QString::fromStdString(summary.title));
                painter.drawText(at + QPoint(0, box.height() + 32),
                                 QString::fromStdString(summary.detail) +
                                     (summary.isTopmost ? QStringLiteral(" · 置顶") : QString()));
            }
            // Ended by hand, so that painting on the image is finished before it is saved.
            painter.end();
            const QString file = screenshotFolder() +
                                 QStringLiteral("/pinned-thumbnails-%1-%2.png").arg(look, density);
            EXPECT_TRUE(sheet.save(file)) << file.toStdString();
        }
    }
}
