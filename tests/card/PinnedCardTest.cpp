/*
 * Tests pinned result cards in layers: the view's pinned operations, the window controller around
 * one card, the list that owns several, the timed question a card can ask, and the keys it takes.
 * Each layer's fixture builds on the one before it and adds a factory that places a card relative
 * to the screen's visible frame. Time passes through advance, and closed cards are deleted when
 * the deferred deletes are sent, so a test decides when either happens. Row geometry is worked out
 * from the card's own rowHeight and a fixed gap instead of absolute pixel values.
 */
#include "CardFixture.h"
#include "card/CardHeaderControls.h"
#include "card/CardScreens.h"
#include "card/PinnedCardPanel.h"
#include "card/PinnedCards.h"
#include "card/PinnedResultCardWindowController.h"
#include "ui/AppAppearance.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>

using namespace nerevo;
using namespace nerevo::test;

namespace {

// The space between two rows in points at scale 1. Row n starts at n × (rowHeight + kGap), and n
// rows take n × rowHeight + (n − 1) × kGap, since no gap follows the last one.
constexpr double kGap = 2;

ResultCardView::Options pinnedOptions(bool scroll, double scale = 1) {
    return {.keyboardNav = true,
            .overflowMode = scroll ? ResultCardOverflowMode::scroll : ResultCardOverflowMode::pages,
            .scale = scale,
            .pinned = true};
}

// Lists the digit shown by each row the card currently has, with an empty optional for a row that
// no digit reaches.
std::vector<std::optional<int>> keyNumbers(const ResultCardView& card) {
    std::vector<std::optional<int>> numbers;
    for (const ResultRowView* row : card.rows()) {
        numbers.push_back(row->keyNumber());
    }
    return numbers;
}

std::vector<double> badgeAlphas(const ResultCardView& card) {
    std::vector<double> alphas;
    for (const ResultRowView* row : card.rows()) {
        alphas.push_back(row->numberBadge()->alpha());
    }
    return alphas;
}

} // namespace

// --- The view's pinned operations ------------------------------------------------------------

TEST_F(CardTest, PinnedOperationsLeaveAFloatingCardAlone) {
    // The same scrolling list as a pinned card but without the pinned option. The values read
    // first are the baseline, and each pinned operation must then leave them as they were.
    auto card = makeCard(cardHits(25),
                         {.keyboardNav = true, .overflowMode = ResultCardOverflowMode::scroll});
    QScrollBar* bar = card->listScrollView()->verticalScrollBar();
    const int listHeight = card->listScrollView()->height();
    const double width = card->cardWidth();
    card->setTopmost(true);
    card->setActiveCard(false);
    card->setPinnedViewportHeight(30);
    card->scrollToRow(12);
    card->applySize(500, 300);
    EXPECT_FALSE(card->isTopmost());
    EXPECT_FALSE(card->pinButton()->isOn());
    EXPECT_TRUE(card->isActiveCard());
    EXPECT_EQ(card->listScrollView()->height(), listHeight);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(card->cardWidth(), width);
    // The chrome height is an optional and has no value here, which is why the pinned tests can
    // dereference it and this one must not.
    EXPECT_FALSE(card->chromeHeight());
    EXPECT_EQ(card->fittingHeight(), card->measuredContentHeight());
}

TEST_F(CardTest, TopmostSwitchesThePinButton) {
    auto card = makeCard(cardHits(3), pinnedOptions(false));
    card->setTopmost(true);
    EXPECT_TRUE(card->isTopmost());
    EXPECT_TRUE(card->pinButton()->isOn());
    EXPECT_EQ(card->pinButton()->toolTip(), "取消置顶");
    card->setTopmost(false);
    EXPECT_FALSE(card->pinButton()->isOn());
    EXPECT_EQ(card->pinButton()->toolTip(), "置顶");
    card->setTopmost(true);
    // relayout makes new header controls, so the state has to come from the card and not from the
    // old button.
    card->relayout();
    EXPECT_TRUE(card->pinButton()->isOn()) << "a rebuild keeps the look";
}

TEST_F(CardTest, InactiveCardDimsBadgesAndDropsHighlights) {
    auto card = makeCard(cardHits(3), pinnedOptions(false));
    card->selectedGlobal = 1;
    card->showKeyboardSelection();
    // Without a highlight to begin with, the checks that it is gone would pass and prove nothing.
    ASSERT_TRUE(card->rows()[1]->isKeyboardSelected());
    card->setActiveCard(false);
    EXPECT_EQ(badgeAlphas(*card), std::vector<double>(3, 0.25));
    EXPECT_FALSE(card->rows()[1]->isKeyboardSelected());
    EXPECT_FALSE(card->keyboardFocusActive());
    card->setActiveCard(true);
    EXPECT_EQ(badgeAlphas(*card), std::vector<double>(3, 1.0));
    EXPECT_FALSE(card->rows()[1]->isKeyboardSelected()) << "the old highlight stays gone";
    card->setActiveCard(false);
    // The dimming must be applied to rows made while the card is inactive, not just to those
    // present when it became so.
    card->relayout();
    EXPECT_EQ(badgeAlphas(*card), std::vector<double>(3, 0.25)) << "new rows are dimmed too";
}

TEST_F(CardTest, PinnedViewportKeepsAtLeastOneRowAndNumbersTenRows) {
    auto card = makeCard(cardHits(25), pinnedOptions(true));
    const double rowHeight = card->rowHeight();
    // A third of a row is asked for and one whole row is given, the lower limit of the list
    // height.
    card->setPinnedViewportHeight(rowHeight / 3);
    EXPECT_EQ(card->listScrollView()->height(), int(std::round(rowHeight)));

    // Six and a half rows leave one cut in half, so the height is kept as asked and not rounded to
    // whole rows.
    card->setPinnedViewportHeight(6.5 * (rowHeight + kGap));
    EXPECT_EQ(card->listScrollView()->height(), int(std::round(6.5 * (rowHeight + kGap))));
    // The 25 optionals start out empty. The first ten become 1 to 10, although fewer than seven
    // rows fit in the viewport, and the other fifteen stay without a number.
    std::vector<std::optional<int>> expected(25);
    for (int i = 0; i < 10; ++i) {
        expected[std::size_t(i)] = i + 1;
    }
    EXPECT_EQ(keyNumbers(*card), expected) << "rows below the visible part keep their numbers";
    card->relayout();
    EXPECT_EQ(card->listScrollView()->height(), int(std::round(6.5 * (rowHeight + kGap))))
        << "a rebuild keeps the panel's list height";
}

TEST_F(CardTest, ChromeAndFittingHeightOfAPinnedList) {
    // One list lies below the limit of ten rows and one above it. With row height h the lists take
    // 3h + 4 and 10h + 18 points.
    for (const int count : {3, 30}) {
        auto card = makeCard(cardHits(count), pinnedOptions(true));
        const double chrome = *card->chromeHeight();
        const int rows = std::min(count, 10);
        EXPECT_DOUBLE_EQ(card->fittingHeight(),
                         chrome + rows * card->rowHeight() + (rows - 1) * kGap)
            << count;
        // The chrome and the list are the whole measured card.
        EXPECT_NEAR(chrome + card->listScrollView()->height(), card->measuredContentHeight(), 1)
            << count;
    }
    // A paged card has no separate list height to limit, so its fitting height is simply the
    // measured content.
    auto paged = makeCard(cardHits(3), pinnedOptions(false));
    EXPECT_EQ(paged->fittingHeight(), paged->measuredContentHeight());
}

TEST_F(CardTest, ScrollToRowStopsAtTheEndOfTheList) {
    auto card = makeCard(cardHits(25), pinnedOptions(true));
    QScrollBar* bar = card->listScrollView()->verticalScrollBar();
    const double pitch = card->rowHeight() + kGap;
    card->scrollToRow(4);
    EXPECT_EQ(bar->value(), int(std::round(4 * pitch)));
    EXPECT_EQ(card->firstVisibleRow(), 4);
    // Numbers move with the scroll position: the row now at the top takes 1, whatever its place in
    // the list.
    EXPECT_EQ(card->rows()[4]->keyNumber(), 1);
    card->scrollToRow(23);
    // The furthest offset is the content height less the viewport height. With 25 rows and ten in
    // view the last possible first row is 15, so asking for row 23 ends there.
    const int end = card->listScrollView()->widget()->height() - card->listScrollView()->height();
    EXPECT_EQ(bar->value(), end);
    EXPECT_EQ(card->firstVisibleRow(), 15);

    auto paged = makeCard(cardHits(25), pinnedOptions(false));
    paged->scrollToRow(23);
    // On a paged card the row picks its page: 23 / 10 gives index 2, which holds the rows from 20
    // to 24, labelled 21 to 25.
    EXPECT_EQ(paged->pageIndex, 2);
    EXPECT_EQ(paged->headerLabel()->text(), "21–25 只");
}

TEST_F(CardTest, ApplySizeRelaysTheListAndKeepsItsOffset) {
    auto card = makeCard(cardHits(25), pinnedOptions(true));
    QScrollBar* bar = card->listScrollView()->verticalScrollBar();
    const double pitch = card->rowHeight() + kGap;
    card->scrollToRow(5);
    const double chrome = *card->chromeHeight();
    // Half a row scrolled: the snap comes 0.16 s later.
    bar->setValue(int(std::round(5.4 * pitch)));
    // Past the snap delay, so the list has settled on row 5 and no timer is left to disturb the
    // next part.
    advance(0.2);
    ASSERT_EQ(bar->value(), int(std::round(5 * pitch)));
    // With its signals blocked the bar moves without the card noticing, so no snap is started. The
    // list now rests at 5.4 rows, and whatever snaps it later must come from applySize.
    bar->blockSignals(true);
    bar->setValue(int(std::round(5.4 * pitch)));
    bar->blockSignals(false);

    card->resize(400, int(chrome + 8 * pitch));
    card->applySize(400, chrome + 8 * pitch);
    EXPECT_EQ(card->cardWidth(), 400);
    // The rows get the card's width less 32 points of side space, here 368.
    EXPECT_EQ(card->rows()[3]->width(), 400 - 32);
    EXPECT_EQ(card->rows()[3]->y(), int(std::round(3 * pitch)));
    EXPECT_EQ(card->listScrollView()->height(), int(std::round(8 * pitch)));
    EXPECT_EQ(bar->value(), int(std::round(5.4 * pitch))) << "the offset is kept";
    // applySize starts the delay afresh: after 0.15 s the offset still stands, and after 0.17 s in
    // all it has gone to the nearest row, 5.
    advance(0.15);
    EXPECT_EQ(bar->value(), int(std::round(5.4 * pitch)));
    advance(0.02);
    EXPECT_EQ(bar->value(), int(std::round(5 * pitch))) << "snapped to a row";

    // A width of 20 less 32 would be negative, so the row width is held at 1.
    card->applySize(20, chrome + 8 * pitch);
    EXPECT_EQ(card->rows()[0]->width(), 1) << "rows one point wide";
    // A total of 10 points leaves too little for the list after the chrome, and the one-row
    // minimum applies again.
    card->applySize(400, 10);
    EXPECT_EQ(card->listScrollView()->height(), int(std::round(card->rowHeight())));
}

// --- The pinned card's window ------------------------------------------------------------

namespace {

class PinnedCardTest : public CardTest {
protected:
    // Builds the window controller directly, without a list around it. The frame is in global
    // points with y pointing up and stands for the floating card being pinned; firstRow is the row
    // that card had at its top.
    std::unique_ptr<PinnedResultCardWindowController>
    pin(int count, platform::Rect frame, bool scroll = false, double scale = 1, int firstRow = 0) {
        return std::make_unique<PinnedResultCardWindowController>(
            cardHits(count), QStringLiteral("同花顺"),
            scroll ? ResultCardOverflowMode::scroll : ResultCardOverflowMode::pages, firstRow,
            scale, frame, PinnedResultCardWindowController::Options{.log = &log});
    }
    // The visible frame of the offscreen screen, in global points.
    static platform::Rect visible() { return CardScreens::layout().primary()->visibleFrame; }
    // Panel geometry is in Qt's coordinates with y pointing down, so it is converted before a
    // comparison with frames in global points.
    static platform::Rect globalFrame(const PinnedResultCardWindowController& card) {
        return CardScreens::fromQt(card.panel()->geometry(), CardScreens::layout());
    }
    // The pointers belong to the menu and go out of date when it is rebuilt, so fetch them again
    // after each menuNeedsUpdate.
    static std::vector<QAction*> items(QMenu* menu) {
        std::vector<QAction*> all;
        for (QAction* action : menu->actions()) {
            all.push_back(action);
        }
        return all;
    }
};

} // namespace

TEST_F(PinnedCardTest, CreationTitlesAndPlacement) {
    const platform::Rect v = visible();
    auto card = pin(3, {v.x + 100, v.y + 200, 240, 300});
    EXPECT_EQ(card->cardTitle(), "股票01 等 3 只");
    EXPECT_EQ(card->cardDetail(), "识别到 3 个标的 · 同花顺");
    EXPECT_EQ(card->cardID().size(), 36u);
    // Two cards made from the same hits and frame still get different ids, so an id never depends
    // on the content.
    EXPECT_NE(card->cardID(), pin(3, {v.x + 100, v.y + 200, 240, 300})->cardID());
    EXPECT_TRUE(card->cardView()->pinned());
    EXPECT_TRUE(card->cardView()->keyboardNav());
    EXPECT_FALSE(card->cardView()->showNotThis());
    EXPECT_FALSE(card->panel()->isVisible()) << "shown by its owner";
    const platform::Rect frame = globalFrame(*card);
    EXPECT_EQ(frame.x, v.x + 100);
    EXPECT_EQ(frame.width, 240);
    // The given frame tops out at 200 + 300 = 500 above v.y. That edge is kept, while the height
    // comes from the content and not from the 300.
    EXPECT_EQ(frame.maxY(), v.y + 500) << "the top edge where the floating card's was";
    EXPECT_NEAR(frame.height, card->cardView()->measuredContentHeight(), 1);
    EXPECT_EQ(card->panel()->minimumSize(), QSize(200, 120));
    EXPECT_EQ(card->cardView()->size(), card->panel()->size());

    EXPECT_EQ(pin(1, {v.x + 100, v.y + 200, 240, 300})->cardTitle(), "股票01");
    EXPECT_EQ(pin(0, {v.x + 100, v.y + 200, 240, 300})->cardTitle(), "钉住的结果");
    // A frame 150 wide is narrower than the panel's minimum, so the card is widened to 200.
    EXPECT_EQ(globalFrame(*pin(3, {v.x + 100, v.y + 200, 150, 300})).width, 200);
    // At the bottom edge: moved up, 8 points above the visible frame's bottom.
    const platform::Rect low = globalFrame(*pin(3, {v.x + 100, v.y - 100, 240, 150}));
    // The top of the given frame is just 50 points above the visible bottom, so a card hung from
    // it would run off the screen.
    EXPECT_EQ(low.y, v.y + 8);
}

TEST_F(PinnedCardTest, ScrollingCardFitsUpToTenRows) {
    const platform::Rect v = visible();
    for (const int count : {3, 30}) {
        // The frame is nearly as tall as the screen, so the ten-row limit decides the height and
        // not the space available.
        auto card = pin(count, {v.x + 50, v.y + 20, 240, v.height - 60}, true);
        ResultCardView* view = card->cardView();
        const int rows = std::min(count, 10);
        const double expected = *view->chromeHeight() + rows * view->rowHeight() + (rows - 1) * 2;
        EXPECT_NEAR(card->panel()->height(), expected, 1) << count;
        EXPECT_NEAR(view->listScrollView()->height(), rows * view->rowHeight() + (rows - 1) * 2, 1)
            << count;
        // At scale 1 the smallest height is 32 points on top of the chrome, rounded up to whole
        // pixels.
        EXPECT_EQ(card->panel()->minimumHeight(), int(std::ceil(32 + *view->chromeHeight())));
    }
    // The rows the floating card showed.
    auto scrolled = pin(30, {v.x + 50, v.y + 20, 240, v.height - 60}, true, 1, 12);
    // Of 30 rows with ten in view the first can be as late as 20, so 12 is reached exactly and not
    // held back by the end of the list.
    EXPECT_EQ(scrolled->cardView()->firstVisibleRow(), 12);
}

TEST_F(PinnedCardTest, RescaleKeepsLeftAndTopEdges) {
    const platform::Rect v = visible();
    auto card = pin(3, {v.x + 40, v.y + 100, 240, 300});
    const QRect before = card->panel()->geometry();
    // Kept for comparing addresses only; the rescale replaces the view, so this pointer must not
    // be used afterwards.
    ResultCardView* old = card->cardView();
    int changes = 0;
    card->onStateChanged = [&] { ++changes; };
    // Switched on before the rescale so that the new view has a state to take over.
    card->toggleTopmost();
    card->applyModeAndScale(ResultCardOverflowMode::pages, 1.5);
    const QRect after = card->panel()->geometry();
    EXPECT_NE(card->cardView(), old);
    EXPECT_EQ(card->scale(), 1.5);
    EXPECT_EQ(card->cardView()->scale(), 1.5);
    // The width follows the ratio of the scales: 240 × 1.5 is 360, and going back to scale 1 below
    // gives 240 again. The minimum size grows alike, from 200 by 120 to 300 by 180.
    EXPECT_EQ(after.width(), 360);
    EXPECT_EQ(after.topLeft(), before.topLeft());
    EXPECT_TRUE(card->cardView()->isTopmost());
    EXPECT_EQ(card->panel()->minimumSize(), QSize(300, 180));
    // One report for the topmost switch and one for the rescale; the calls for placing the new
    // view add none.
    EXPECT_EQ(changes, 2);
    card->applyModeAndScale(ResultCardOverflowMode::scroll, 0);
    EXPECT_EQ(card->scale(), 1.5) << "no scale, no change";
    card->applyModeAndScale(ResultCardOverflowMode::scroll, 1);
    EXPECT_TRUE(card->cardView()->isScrollMode());
    EXPECT_EQ(card->panel()->width(), 240);
}

TEST_F(PinnedCardTest, TopmostTogglesThePanelAndTheCard) {
    const platform::Rect v = visible();
    auto card = pin(3, {v.x + 40, v.y + 100, 240, 300});
    int changes = 0;
    card->onStateChanged = [&] { ++changes; };
    // Goes in through the view's pin button, so the way from the view to the controller and on to
    // the panel is covered; the second switch calls the controller directly.
    card->cardView()->pinTapped();
    EXPECT_TRUE(card->isTopmost());
    EXPECT_TRUE(card->panel()->isAbove());
    EXPECT_TRUE(card->panel()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(card->cardView()->pinButton()->isOn());
    // The panel had not been shown before, so making the card topmost also brings it up.
    EXPECT_TRUE(card->panel()->isVisible()) << "ordered front";
    // A summary of size 0 by 0 skips the thumbnail and still carries the state.
    EXPECT_TRUE(card->summary(0, 0).isTopmost);
    card->toggleTopmost();
    EXPECT_FALSE(card->panel()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(changes, 2);
}

TEST_F(PinnedCardTest, MenuItemsFollowTheSiblings) {
    const platform::Rect v = visible();
    auto card = pin(3, {v.x + 40, v.y + 100, 240, 300});
    int closed = 0, others = 0, all = 0;
    card->onClose = [&](PinnedResultCardWindowController&) { ++closed; };
    card->onCloseOthers = [&](PinnedResultCardWindowController&) { ++others; };
    card->onCloseAll = [&] { ++all; };

    // The menu is filled just before use, so its counts and check mark are those of this moment.
    card->menuNeedsUpdate();
    std::vector<QAction*> menu = items(card->contextMenu());
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[0]->text(), "关闭这张");
    EXPECT_TRUE(menu[0]->isEnabled());
    EXPECT_EQ(menu[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(menu[1]->text(), "关闭其他（0）");
    EXPECT_FALSE(menu[1]->isEnabled());
    EXPECT_EQ(menu[2]->text(), "全部关闭（1）");
    // With no siblings, closing all would do the same as closing this card, so the item is off
    // even though it counts one.
    EXPECT_FALSE(menu[2]->isEnabled());
    EXPECT_EQ(menu[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    EXPECT_TRUE(menu[3]->isSeparator());
    EXPECT_EQ(menu[4]->text(), "置顶");
    EXPECT_FALSE(menu[4]->isChecked());

    // siblingCount gives the other cards and not this one: 4 makes "others" 4 and "all" 5.
    card->siblingCount = [] { return 4; };
    card->toggleTopmost();
    card->menuNeedsUpdate();
    menu = items(card->contextMenu());
    ASSERT_EQ(menu.size(), 5u) << "rebuilt, not added to";
    EXPECT_EQ(menu[1]->text(), "关闭其他（4）");
    EXPECT_TRUE(menu[1]->isEnabled());
    EXPECT_EQ(menu[2]->text(), "全部关闭（5）");
    EXPECT_TRUE(menu[2]->isEnabled());
    EXPECT_EQ(menu[4]->text(), "取消置顶");
    EXPECT_TRUE(menu[4]->isChecked());
    // Triggers each entry once, the separator included, which has no handler to run. The last one
    // switches topmost off again, as checked at the end.
    for (QAction* item : menu) {
        item->trigger();
    }
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(others, 1);
    EXPECT_EQ(all, 1);
    EXPECT_FALSE(card->isTopmost());
}

TEST_F(PinnedCardTest, CloseButtonAndEscCloseTheCard) {
    const platform::Rect v = visible();
    auto card = pin(3, {v.x + 40, v.y + 100, 240, 300});
    int closed = 0;
    card->onClose = [&](PinnedResultCardWindowController& which) {
        EXPECT_EQ(&which, card.get());
        ++closed;
    };
    card->cardView()->closeButton()->click();
    // Nothing has set onKeyDown yet, so Escape falls through to the panel's own closing.
    EXPECT_TRUE(press(card->panel(), Qt::Key_Escape));
    EXPECT_EQ(closed, 2);
    card->panel()->onKeyDown = [](const QKeyEvent&) { return true; };
    press(card->panel(), Qt::Key_Escape);
    EXPECT_EQ(closed, 2) << "the key handler comes first";
}

TEST_F(PinnedCardTest, ThumbnailDrawnOncePerSizeAndAppearance) {
    const platform::Rect v = visible();
    auto card = pin(3, {v.x + 40, v.y + 100, 240, 300});
    // A width of zero is enough to go without a thumbnail, even with a height of 90.
    const PinnedCardSummary none = card->summary(0, 90);
    EXPECT_EQ(none.id, card->cardID());
    EXPECT_EQ(none.title, "股票01 等 3 只");
    EXPECT_FALSE(none.thumbnail);

    const PinnedCardSummary first = card->summary(120, 90);
    ASSERT_TRUE(first.thumbnail);
    // The box of 120 by 90 points is drawn at twice the density, hence 240 by 180 pixels.
    EXPECT_EQ(first.thumbnail->size(), QSize(240, 180));
    EXPECT_EQ(first.thumbnail->devicePixelRatio(), 2);
    EXPECT_EQ(first.thumbnail->format(), QImage::Format_ARGB32_Premultiplied);
    // Copies of a QImage share their cacheKey while neither is changed, so an equal key means that
    // the stored picture was returned and not drawn again.
    const qint64 drawn = first.thumbnail->cacheKey();
    EXPECT_EQ(card->summary(120, 90).thumbnail->cacheKey(), drawn) << "reused";
    EXPECT_EQ(card->summary(0, 0).thumbnail, std::nullopt);
    EXPECT_EQ(card->summary(120, 90).thumbnail->cacheKey(), drawn) << "no size keeps the cache";

    // The card fills the box from its top-left corner: the paper is at the top left, the
    // card's width scaled to 120 points; what overflows at the bottom is cut.
    const QImage& light = *first.thumbnail;
    // Pixel (40, 30) is point (20, 15) of the box at a ratio of 2, inside the card's paper.
    EXPECT_GT(qAlpha(light.pixel(40, 30)), 200);
    const QRgb lightPaper = light.pixel(120, 60);

    // The switch comes from the desktop and nobody tells the card to redraw; the next summary must
    // notice that its stored picture is for the other appearance.
    desktop->setDark(true);
    const PinnedCardSummary dark = card->summary(120, 90);
    ASSERT_TRUE(dark.thumbnail);
    EXPECT_NE(dark.thumbnail->cacheKey(), drawn) << "drawn again after the switch";
    EXPECT_LT(qGray(dark.thumbnail->pixel(120, 60)), qGray(lightPaper));
    const qint64 darkKey = dark.thumbnail->cacheKey();
    EXPECT_NE(card->summary(100, 90).thumbnail->cacheKey(), darkKey) << "another size";
    const qint64 other = card->summary(100, 90).thumbnail->cacheKey();
    // The size and the appearance are unchanged here, so only the rebuilt content can be what
    // makes the stored picture out of date.
    card->cardView()->relayout();
    EXPECT_NE(card->summary(100, 90).thumbnail->cacheKey(), other) << "a rebuild draws again";
}

TEST_F(PinnedCardTest, StatusRefitsAPagedCard) {
    const platform::Rect v = visible();
    auto card = pin(3, {v.x + 40, v.y + 100, 240, 300});
    const int top = card->panel()->geometry().top();
    const int height = card->panel()->height();
    card->setRemoteActionsAvailable(true);
    // The row for remote actions needs room, and a paged card cannot scroll to find it, so the
    // panel grows downwards from a fixed top edge.
    EXPECT_GT(card->panel()->height(), height);
    EXPECT_EQ(card->panel()->geometry().top(), top) << "the top edge stays";
    card->showStatus(QStringLiteral("已发送"), SettingsTheme::textSecondary());
    EXPECT_EQ(card->cardView()->footerLabel()->text(), "已发送");
    int sent = 0;
    card->setRemoteActions([&] { ++sent; }, {});
    card->cardView()->remoteSendTapped();
    EXPECT_EQ(sent, 1);
}

// --- The list of pinned cards ------------------------------------------------------------

namespace {

class PinnedCardsTest : public PinnedCardTest {
protected:
    // Returns a pointer that the list owns, or null once the limit is reached.
    PinnedResultCardWindowController* pinInto(PinnedCards& list, int count) {
        const platform::Rect v = visible();
        return list.pin(cardHits(count), QStringLiteral("同花顺"), ResultCardOverflowMode::pages, 0,
                        1, {v.x + 40, v.y + 100, 240, 300});
    }
    // No event loop runs in a test, so objects marked with deleteLater stay alive until these
    // events are sent by hand.
    static void deleteClosed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::string logText() {
        std::ifstream in(folder.path() / "log.txt");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

} // namespace

TEST_F(PinnedCardsTest, PinsUpToTheLimitAndListsNewestFirst) {
    PinnedCards list({.log = &log});
    int changes = 0;
    list.onPinnedCardsChanged = [&] { ++changes; };
    std::vector<std::string> ids;
    // Each card gets a different number of hits, so "hits=3" in the log can come from the third
    // card alone.
    for (int i = 1; i <= 5; ++i) {
        PinnedResultCardWindowController* card = pinInto(list, i);
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->panel()->isVisible());
        ids.push_back(card->cardID());
    }
    // The sixth card is refused with null, and the checks below show that it adds neither a change
    // report nor a line in the log.
    EXPECT_EQ(pinInto(list, 6), nullptr);
    EXPECT_EQ(list.count(), 5);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(logCount("nv.pin.show.ok"), 5);
    EXPECT_NE(logText().find("hits=3"), std::string::npos) << logText();
    EXPECT_NE(logText().find("total=5"), std::string::npos) << logText();

    const std::vector<PinnedCardSummary> summaries = list.summaries(0, 0);
    ASSERT_EQ(summaries.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // The ids were collected oldest first, so the newest summary pairs with ids[4] and the
        // oldest with ids[0].
        EXPECT_EQ(summaries[i].id, ids[4 - i]);
    }
    EXPECT_EQ(list.cards()[0]->siblingCount(), 4);
}

TEST_F(PinnedCardsTest, ByIdOperationsAndClosing) {
    PinnedCards list({.log = &log});
    // A QPointer turns null when its object is deleted, so the test can tell a card that has left
    // the list from one that is really gone.
    std::vector<QPointer<PinnedResultCardWindowController>> cards;
    for (int i = 0; i < 5; ++i) {
        cards.emplace_back(pinInto(list, 3));
    }
    // Counting starts after the five cards are pinned, so their own reports are left out.
    int changes = 0;
    list.onPinnedCardsChanged = [&] { ++changes; };

    list.toggleTopmost(cards[1]->cardID());
    EXPECT_TRUE(cards[1]->isTopmost());
    list.bringToFront("no-such-card");
    list.close("no-such-card");
    list.toggleTopmost("no-such-card");
    EXPECT_EQ(list.count(), 5);
    EXPECT_EQ(changes, 1) << "the topmost change only";

    // Esc on a card: the running jump stops, the card leaves the list at once and is deleted
    // after the event.
    int escapes = 0;
    // The jump has to be stopped while the card is still in the list, so the handler runs before
    // the removal and sees all five.
    list.onEscape = [&] {
        ++escapes;
        EXPECT_EQ(list.count(), 5) << "before the card closes";
    };
    press(cards[0]->panel(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(list.count(), 4);
    // The close was asked for inside the card's own key event, so the object must survive until
    // that event has returned.
    ASSERT_TRUE(cards[0]);
    EXPECT_FALSE(cards[0]->panel()->isVisible());
    deleteClosed();
    EXPECT_FALSE(cards[0]);

    // With cards 0 and 4 closed, 1, 2 and 3 remain, so card 2 counts two others.
    list.close(cards[4]->cardID());
    EXPECT_EQ(list.count(), 3);
    cards[2]->menuNeedsUpdate();
    EXPECT_EQ(cards[2]->contextMenu()->actions()[1]->text(), "关闭其他（2）");
    cards[2]->menuCloseOthers();
    deleteClosed();
    EXPECT_EQ(list.cards(), std::vector<PinnedResultCardWindowController*>{cards[2].data()});
    EXPECT_FALSE(cards[1]);
    EXPECT_FALSE(cards[3]);
    // One report each for the topmost switch, the Escape, the close by id and the closing of the
    // others; the last took two cards away but reported once.
    EXPECT_EQ(changes, 4);

    cards[2]->menuCloseAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(changes, 5);
}

TEST_F(PinnedCardsTest, CloseOthersWithFourSiblings) {
    PinnedCards list;
    std::vector<QPointer<PinnedResultCardWindowController>> cards;
    for (int i = 0; i < 5; ++i) {
        cards.emplace_back(pinInto(list, 2));
    }
    cards[3]->menuNeedsUpdate();
    EXPECT_EQ(cards[3]->contextMenu()->actions()[1]->text(), "关闭其他（4）");
    EXPECT_EQ(cards[3]->contextMenu()->actions()[2]->text(), "全部关闭（5）");
    cards[3]->menuCloseOthers();
    EXPECT_EQ(list.count(), 1);
    // The closed cards are hidden at once, before their deferred deletes are sent.
    for (int i : {0, 1, 2, 4}) {
        EXPECT_FALSE(cards[std::size_t(i)]->panel()->isVisible()) << i;
    }
    deleteClosed();
    EXPECT_TRUE(cards[3]);
    // Exactly the four others are gone, and the card whose menu was used stays.
    EXPECT_EQ(std::count_if(cards.begin(), cards.end(), [](const auto& c) { return !c; }), 4);
}

TEST_F(PinnedCardsTest, RescaleAndRemoteRowReachEveryCard) {
    PinnedCards list;
    pinInto(list, 2);
    // Set between the two pins on purpose: one card exists already and has to be told, the other
    // is pinned later and has to start with the setting.
    list.setRemoteActionsAvailable(true);
    pinInto(list, 3);
    list.applyModeAndScale(ResultCardOverflowMode::scroll, 1.25);
    for (PinnedResultCardWindowController* card : list.cards()) {
        EXPECT_EQ(card->scale(), 1.25);
        EXPECT_TRUE(card->cardView()->isScrollMode());
    }
    EXPECT_TRUE(list.cards()[1]->cardView()->remoteActionsAvailable());
}

// --- A pinned card's own ask ---------------------------------------------------------------

namespace {

class PinnedAskTest : public PinnedCardTest {
protected:
    void SetUp() override {
        PinnedCardTest::SetUp();
        // The countdown reads the clock the queue advances.
        queue = std::make_shared<platform::fake::ManualMainQueue>(&clock);
        PaperMainQueue::setShared(queue);
    }
    std::unique_ptr<PinnedResultCardWindowController> askingCard() {
        const platform::Rect v = visible();
        auto card = std::make_unique<PinnedResultCardWindowController>(
            cardHits(3), QStringLiteral("同花顺"), ResultCardOverflowMode::pages, 0, 1,
            platform::Rect{v.x + 40, v.y + 100, 240, 300},
            PinnedResultCardWindowController::Options{.log = &log, .clock = &clock});
        // Each way an ask can end has its own counter, so a test can tell not only that it ended
        // but how.
        card->showAsk(
            PeerAskKind::idle, "书房的电脑", [this] { ++sent; }, [this] { ++stayed; },
            [this] { ++timedOut; });
        return card;
    }

    platform::fake::ManualClock clock;
    int sent = 0, stayed = 0, timedOut = 0;
};

} // namespace

TEST_F(PinnedAskTest, TimesOutAfterTenSecondsAndRestoresTheHint) {
    auto card = askingCard();
    ResultCardView* view = card->cardView();
    EXPECT_TRUE(card->isAsking());
    EXPECT_EQ(view->footerLabel()->text().toStdString(),
              JumpTargetLabels::askPrompt(PeerAskKind::idle, "书房的电脑"));
    EXPECT_FALSE(view->jumpActionRow()->isHidden());
    // Two steps on either side of the limit: nothing at 9.9 s, the timeout by 10.1 s.
    advance(9.9);
    EXPECT_EQ(timedOut, 0);
    advance(0.2);
    EXPECT_EQ(timedOut, 1);
    EXPECT_FALSE(card->isAsking());
    EXPECT_TRUE(view->jumpActionRow()->isHidden());
    EXPECT_EQ(view->footerLabel()->text(), "单击或按数字键跳转 同花顺");
    // A long wait afterwards shows that the timeout ran once and was not started again.
    advance(20);
    EXPECT_EQ(timedOut, 1);
}

TEST_F(PinnedAskTest, PointerOverTheCardHoldsTheCountdown) {
    auto card = askingCard();
    // Three of the ten seconds are used up before the pointer comes; the 30 under it do not count.
    // Seconds remaining after it leaves are 7, so 6.9 is too early and 7.1 is enough.
    advance(3);
    hover(card->cardView());
    advance(30);
    EXPECT_EQ(timedOut, 0) << "paused under the pointer";
    unhover(card->cardView());
    advance(6.9);
    EXPECT_EQ(timedOut, 0);
    advance(0.2);
    EXPECT_EQ(timedOut, 1);
}

TEST_F(PinnedAskTest, ChoicesAndClosingEndItWithoutTheTimeout) {
    auto card = askingCard();
    card->cardView()->actionLeftButton()->onTap();
    EXPECT_EQ(sent, 1);
    EXPECT_FALSE(card->isAsking());
    // Twice the countdown's length, so a timer that had survived the choice would have shown
    // itself.
    advance(20);
    EXPECT_EQ(timedOut, 0);

    auto stay = askingCard();
    stay->cardView()->actionRightButton()->onTap();
    EXPECT_EQ(stayed, 1);

    auto closed = askingCard();
    // The closed and the cleared card stay alive through the waits below, so a countdown left
    // running on either would still raise timedOut.
    closed->closeWindow();
    auto cleared = askingCard();
    cleared->clearAsk();
    auto replaced = askingCard();
    advance(5);
    // Adds 100 instead of 1, so the total tells whose timeout ran: 100 means this one alone, 101
    // would mean an older ask as well.
    replaced->showAsk(PeerAskKind::missing, "书房的电脑", {}, {}, [this] { timedOut += 100; });
    // The replaced ask would have run out 5 s into this wait; the new one has its full ten seconds
    // from the moment it was shown.
    advance(9.9);
    EXPECT_EQ(timedOut, 0) << "the first ask's timeout never runs";
    advance(0.2);
    EXPECT_EQ(timedOut, 100);
}

// --- Keys on a pinned card -----------------------------------------------------------------

namespace {

class PinnedKeysTest : public PinnedCardTest {
protected:
    std::unique_ptr<PinnedResultCardWindowController> keyedCard(int count, bool scroll = false) {
        const platform::Rect v = visible();
        PinnedResultCardWindowController::Options options{.log = &log};
        // Keycode 99 plays the app's own shortcut. The key helper sends 40 unless told otherwise,
        // so ordinary keys are not mistaken for it.
        options.isOwnKey = [](std::uint32_t keycode) { return keycode == 99; };
        auto card = std::make_unique<PinnedResultCardWindowController>(
            cardHits(count), QStringLiteral("同花顺"),
            scroll ? ResultCardOverflowMode::scroll : ResultCardOverflowMode::pages, 0, 1,
            platform::Rect{v.x + 40, v.y + 60, 240, v.height - 100}, options);
        card->onPick = [this](const StockHit& hit) { picked.push_back(hit.entry->code); };
        card->onRemoteOpen = [this](const StockHit& hit, RemoteAction action) {
            sent.push_back(hit.entry->code + (action == RemoteAction::hint ? ":hint" : ":open"));
        };
        card->onClose = [this](PinnedResultCardWindowController&) { ++closed; };
        card->onCloseAll = [this] { ++closedAll; };
        return card;
    }
    // Sends the key through the panel as Qt would. The result is the event's accepted flag: true
    // when the card took the key, false when it was left for others.
    static bool key(PinnedResultCardWindowController& card, Qt::Key k,
                    Qt::KeyboardModifiers modifiers = {}, QString text = {},
                    std::uint32_t keycode = 40) {
        QKeyEvent event(QEvent::KeyPress, k, modifiers, keycode, 0, 0, text);
        QCoreApplication::sendEvent(card.panel(), &event);
        return event.isAccepted();
    }

    std::vector<std::string> picked, sent;
    int closed = 0, closedAll = 0;
};

} // namespace

TEST_F(PinnedKeysTest, DigitsAndReturnPick) {
    auto card = keyedCard(14);
    EXPECT_TRUE(key(*card, Qt::Key_3, {}, "3"));
    EXPECT_EQ(picked, std::vector<std::string>{"600003"});
    EXPECT_TRUE(card->cardView()->rows()[2]->isKeyboardSelected());
    EXPECT_TRUE(key(*card, Qt::Key_Return, {}, "\r"));
    EXPECT_EQ(picked.back(), "600003") << "the selected hit";
    // The second page of 14 hits holds just four rows, 600011 to 600014, so 2 picks 600012 and 0
    // has nothing to pick.
    card->cardView()->goToPage(1);
    EXPECT_TRUE(key(*card, Qt::Key_0, {}, "0")) << "no tenth row on page 2: taken anyway";
    EXPECT_EQ(picked.size(), 2u);
    EXPECT_TRUE(key(*card, Qt::Key_2, {}, "2"));
    EXPECT_EQ(picked.back(), "600012");
    EXPECT_FALSE(key(*card, Qt::Key_A, {}, "a"));
    EXPECT_FALSE(key(*card, Qt::Key_3, Qt::ControlModifier, "3"));
    EXPECT_TRUE(key(*card, Qt::Key_3, {}, "3", 99)) << "our own key is swallowed";
    // The three picks are the digit, the Return and the 2 on the second page; the keys that were
    // refused or swallowed added none.
    EXPECT_EQ(picked.size(), 3u);

    // With Shift a digit key arrives as the symbol it types; the key itself picks its row.
    card->cardView()->goToPage(0);
    // The keycode stays at 40 for all three, so the row has to be found from the symbol. The keys
    // stand for digits 3, 1 and 0, where 0 means the tenth row.
    for (const auto& [qtKey, text, row] :
         std::vector<std::tuple<Qt::Key, const char*, int>>{{Qt::Key_NumberSign, "#", 3},
                                                            {Qt::Key_Exclam, "!", 1},
                                                            {Qt::Key_ParenRight, ")", 10}}) {
        const std::size_t before = picked.size();
        EXPECT_TRUE(key(*card, qtKey, Qt::ShiftModifier, QString::fromLatin1(text))) << text;
        ASSERT_EQ(picked.size(), before + 1) << text;
        // Pads the row to two digits: 3 gives 600003 and 10 gives 600010.
        EXPECT_EQ(picked.back(), "6000" + std::string(row < 10 ? "0" : "") + std::to_string(row))
            << text;
    }

    // Return with nothing selected picks the first hit, as on the open card; digits count
    // from the first row in view.
    auto scrolling = keyedCard(25, true);
    scrolling->cardView()->scrollToRow(6);
    EXPECT_TRUE(key(*scrolling, Qt::Key_0, {}, "0"));
    // Row index 6 is at the top, so the tenth digit reaches index 15, whose code is 600016.
    EXPECT_EQ(picked.back(), "600016") << "ten rows from the first one in view";
    // A new card is needed because the digit pressed above has left a selection on the other one,
    // and Return would pick that.
    auto fresh = keyedCard(25, true);
    fresh->cardView()->scrollToRow(6);
    EXPECT_TRUE(key(*fresh, Qt::Key_Enter, {}, "\r"));
    EXPECT_EQ(picked.back(), "600001");
    EXPECT_EQ(fresh->cardView()->firstVisibleRow(), 0) << "scrolled to the selection";
}

TEST_F(PinnedKeysTest, ArrowsPagesAndEdgesMoveTheSelection) {
    auto card = keyedCard(14);
    ResultCardView* view = card->cardView();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int selected;
        int page;
    };
    // Each step starts where the last one ended. Down with nothing selected takes row 0 first,
    // Shift changes nothing, and End reaches row 13, which turns to the second page.
    const Step steps[] = {
        {Qt::Key_Down, {}, 0, 0},   {Qt::Key_Down, Qt::ShiftModifier, 1, 0},
        {Qt::Key_Up, {}, 0, 0},     {Qt::Key_End, {}, 13, 1},
        {Qt::Key_Home, {}, 0, 0},   {Qt::Key_Right, {}, 0, 1},
        {Qt::Key_Left, {}, 0, 0},   {Qt::Key_PageDown, {}, 0, 1},
        {Qt::Key_PageUp, {}, 0, 0},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(key(*card, step.key, step.modifiers)) << step.key;
        EXPECT_EQ(view->pageIndex, step.page) << step.key;
        // The page keys are checked for their page alone; the selected value in their table rows
        // is not compared.
        if (step.key == Qt::Key_Down || step.key == Qt::Key_Up || step.key == Qt::Key_Home ||
            step.key == Qt::Key_End) {
            EXPECT_EQ(view->selectedGlobal, step.selected) << step.key;
        }
    }
    EXPECT_FALSE(key(*card, Qt::Key_Down, Qt::AltModifier)) << "Alt goes on";
    EXPECT_FALSE(key(*card, Qt::Key_Down, Qt::MetaModifier));
    EXPECT_TRUE(picked.empty());

    auto scrolling = keyedCard(25, true);
    scrolling->cardView()->scrollToRow(6);
    // Left and Right are taken even where there are no pages, so they do not go on to someone
    // else.
    EXPECT_TRUE(key(*scrolling, Qt::Key_Right));
    EXPECT_TRUE(key(*scrolling, Qt::Key_Left));
    EXPECT_EQ(scrolling->cardView()->firstVisibleRow(), 6) << "no pages to turn";
    EXPECT_TRUE(key(*scrolling, Qt::Key_PageDown));
    EXPECT_GT(scrolling->cardView()->firstVisibleRow(), 6) << "a viewport on";

    // Esc, with Shift too, stops the running jump and closes only this card.
    int escapes = 0;
    card->onEscape = [&] { ++escapes; };
    EXPECT_TRUE(key(*card, Qt::Key_Escape, Qt::ShiftModifier));
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(closed, 1);
    // With Alt held, Escape is not the card's key, and the number of closes stays at one.
    EXPECT_FALSE(key(*card, Qt::Key_Escape, Qt::AltModifier));
    EXPECT_EQ(closed, 1);
}

TEST_F(PinnedKeysTest, ControlWClosesOneOrAll) {
    auto card = keyedCard(3);
    EXPECT_TRUE(key(*card, Qt::Key_W, Qt::ControlModifier, "w"));
    EXPECT_EQ(closed, 1);
    // The same key with Alt added goes to the other callback, and closed must not rise with it.
    EXPECT_TRUE(key(*card, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, "w"));
    EXPECT_EQ(closedAll, 1);
    EXPECT_FALSE(key(*card, Qt::Key_Q, Qt::ControlModifier, "q"));
    EXPECT_EQ(closed + closedAll, 2);
}

TEST_F(PinnedKeysTest, AltReturnSendsToThePeer) {
    auto card = keyedCard(3);
    EXPECT_TRUE(key(*card, Qt::Key_Return, Qt::AltModifier, "\r"));
    EXPECT_EQ(sent, std::vector<std::string>{"600001:open"}) << "the first row when none is";
    EXPECT_TRUE(card->cardView()->rows()[0]->isKeyboardSelected());
    key(*card, Qt::Key_2, {}, "2");
    // Shift turns the open action into a hint, and the row comes from the selection that the digit
    // made just before.
    EXPECT_TRUE(key(*card, Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier, "\r"));
    EXPECT_EQ(sent.back(), "600002:hint");
    EXPECT_FALSE(key(*card, Qt::Key_Return, Qt::AltModifier | Qt::MetaModifier, "\r"));
    EXPECT_EQ(sent.size(), 2u);
    // Two sends, two log lines: the press with the Meta key neither sent nor logged anything.
    EXPECT_EQ(logCount("nv.pin.shortcut.remote"), 2);

    auto empty = keyedCard(0);
    // The key is taken although there is no row to send, so an empty card does not pass it on.
    EXPECT_TRUE(key(*empty, Qt::Key_Return, Qt::AltModifier, "\r")) << "taken with no hit";
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(PinnedKeysTest, AskKeysDriveThePrompt) {
    auto card = keyedCard(3);
    int sends = 0, stays = 0;
    card->showAsk(
        PeerAskKind::missing, "书房的电脑", [&] { ++sends; }, [&] { ++stays; }, {});
    // Tab moves the focus from the stay choice, where an ask begins, to the send choice.
    EXPECT_TRUE(key(*card, Qt::Key_Tab));
    EXPECT_FALSE(card->cardView()->askFocusOnStay);
    EXPECT_TRUE(key(*card, Qt::Key_Return, {}, "\r"));
    EXPECT_EQ(sends, 1) << "the focused choice";
    // While an ask is open Return answers it and does not pick a row.
    EXPECT_TRUE(picked.empty());

    card->showAsk(
        PeerAskKind::missing, "书房的电脑", [&] { ++sends; }, [&] { ++stays; }, {});
    EXPECT_TRUE(key(*card, Qt::Key_Return, {}, "\r"));
    EXPECT_EQ(stays, 1) << "stay has the focus first";
    card->showAsk(
        PeerAskKind::missing, "书房的电脑", [&] { ++sends; }, [&] { ++stays; }, {});
    // The focus is on the stay choice again with this new ask, so it is the Alt key that makes
    // Return send here.
    EXPECT_TRUE(key(*card, Qt::Key_Return, Qt::AltModifier, "\r"));
    EXPECT_EQ(sends, 2) << "Alt+Return sends";
    // The answer goes to the ask's own callback; onRemoteOpen, which the same keys reach without
    // an ask, is not called.
    EXPECT_TRUE(sent.empty());
}
