#include "CardFixture.h"
#include "card/CardHeaderControls.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"

#include <QScrollBar>

using namespace nerevo;
using namespace nerevo::test;
namespace T = nerevo::SettingsTheme;

namespace {

ResultCardView::Options pages(bool keyboard = true) {
    return {.showNotThis = false, .keyboardNav = keyboard};
}

ResultCardView::Options scrolling(bool keyboard = true) {
    return {.keyboardNav = keyboard, .overflowMode = ResultCardOverflowMode::scroll};
}

std::vector<std::optional<int>> keyNumbers(const ResultCardView& card) {
    std::vector<std::optional<int>> numbers;
    for (const ResultRowView* row : card.rows()) {
        numbers.push_back(row->keyNumber());
    }
    return numbers;
}

std::optional<int> selectedRow(const ResultCardView& card) {
    for (std::size_t i = 0; i < card.rows().size(); ++i) {
        if (card.rows()[i]->isKeyboardSelected()) {
            return int(i);
        }
    }
    return std::nullopt;
}

} // namespace

TEST_F(CardTest, TwentyFiveHitsMakeThreePagesOfTen) {
    auto card = makeCard(cardHits(25), pages());
    ASSERT_EQ(card->rowsPerPage(), 10);
    struct Page {
        const char* header;
        std::size_t rows;
        bool next;
        bool previous;
        const char* line;
    };
    const Page expected[] = {{"识别到 25 个标的", 10, true, false, "1 / 3"},
                             {"11–20 只", 10, true, true, "2 / 3"},
                             {"21–25 只", 5, false, true, "3 / 3"}};
    for (int page = 0; page < 3; ++page) {
        card->goToPage(page);
        const Page& e = expected[page];
        EXPECT_EQ(card->headerLabel()->text().toStdString(), e.header);
        EXPECT_EQ(card->rows().size(), e.rows);
        EXPECT_EQ(card->nextPageButton()->isHidden(), !e.next) << page;
        EXPECT_EQ(card->previousPageButton()->isHidden(), !e.previous) << page;
        EXPECT_EQ(card->pageLabel()->text().toStdString(), e.line);
        EXPECT_EQ(card->shownHits().front().entry->code, std::to_string(600001 + 10 * page));
    }
    card->goToPage(0);
    EXPECT_EQ(keyNumbers(*card), (std::vector<std::optional<int>>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(card->rows()[9]->numberBadge()->text(), "0");
    EXPECT_EQ(card->footerLabel()->text(), "单击或按数字键跳转 同花顺");
}

TEST_F(CardTest, PageButtonsTurnPages) {
    auto card = makeCard(cardHits(25), pages());
    int resets = 0;
    card->dismissTimerReset = [&] { ++resets; };
    clickAt(card->nextPageButton(), QPoint(4, 4));
    EXPECT_EQ(card->pageIndex, 1);
    clickAt(card->previousPageButton(), QPoint(4, 4));
    EXPECT_EQ(card->pageIndex, 0);
    EXPECT_EQ(resets, 2);
    card->goToPage(0);
    card->goToPage(-3);
    EXPECT_EQ(resets, 2) << "the page it is on: nothing";
    auto single = makeCard(cardHits(4), pages());
    single->dismissTimerReset = [&] { ++resets; };
    single->goToPage(1);
    EXPECT_EQ(resets, 2) << "one page: nothing";
    EXPECT_EQ(single->pageLabel(), nullptr);
}

TEST_F(CardTest, PagesFollowTheCardsOwnPageSize) {
    // A card whose height cap leaves room for five rows: its pages are five rows long, and the
    // selection keeps its place on them.
    ResultCardView::Options options = pages();
    auto probe = makeCard(cardHits(1), options);
    options.heightCap = 94 + 5.5 * probe->rowHeight();
    auto card = makeCard(cardHits(12), options);
    ASSERT_EQ(card->rowsPerPage(), 5);
    card->selectedGlobal = 3;
    card->showKeyboardSelection();
    card->goToPage(1);
    EXPECT_EQ(card->selectedGlobal, 8);
    EXPECT_EQ(selectedRow(*card), 3) << "the highlight stays on a row that is shown";
    EXPECT_EQ(card->headerLabel()->text(), "6–10 只");
    card->goToPage(2);
    EXPECT_EQ(card->selectedGlobal, 11) << "the short last page's last row";
    EXPECT_EQ(selectedRow(*card), 1);
}

TEST_F(CardTest, HeightCapBelowOneRowStillPagesOneRow) {
    auto card = makeCard(cardHits(3), {.keyboardNav = true, .heightCap = 50});
    EXPECT_EQ(card->rowsPerPage(), 1);
    EXPECT_EQ(card->rows().size(), 1u);
    auto tall = makeCard(cardHits(30), {.keyboardNav = true, .heightCap = 94 + 14 * 60.0});
    EXPECT_EQ(tall->rowsPerPage(), 10);
}

TEST_F(CardTest, ScrollingListOfTwentyFive) {
    auto card = makeCard(cardHits(25), scrolling());
    const double rowHeight = card->rowHeight();
    const double pitch = rowHeight + 2;
    EXPECT_EQ(card->rows().size(), 25u);
    EXPECT_EQ(card->listScrollView()->height(), int(std::round(10 * rowHeight + 9 * 2)));
    EXPECT_EQ(card->listScrollView()->widget()->height(), int(std::round(25 * rowHeight + 24 * 2)));
    EXPECT_EQ(card->headerLabel()->text(), "识别到 25 个标的");
    EXPECT_EQ(card->scrollRangeLabel()->text(), "1–10 / 25");
    EXPECT_EQ(logCount("nv.card.scroll.ok"), 1);
    card->relayout();
    EXPECT_EQ(logCount("nv.card.scroll.ok"), 2) << "one event per rebuild";

    card->listScrollView()->verticalScrollBar()->setValue(int(std::round(7 * pitch)));
    EXPECT_EQ(card->firstVisibleRow(), 7);
    std::vector<std::optional<int>> expected(25);
    for (int i = 7; i <= 16; ++i) {
        expected[std::size_t(i)] = i - 6;
    }
    EXPECT_EQ(keyNumbers(*card), expected);
    EXPECT_EQ(card->rows()[16]->numberBadge()->text(), "0");
    EXPECT_EQ(card->scrollRangeLabel()->text(), "8–17 / 25");

    auto plain = makeCard(cardHits(25), scrolling(false));
    plain->listScrollView()->verticalScrollBar()->setValue(int(std::round(7 * pitch)));
    EXPECT_EQ(keyNumbers(*plain), std::vector<std::optional<int>>(25)) << "no numbers";
    EXPECT_EQ(plain->scrollRangeLabel()->text(), "8–17 / 25");
}

TEST_F(CardTest, ScrollingSnapsToWholeRowsAndPagesByAView) {
    auto card = makeCard(cardHits(25), scrolling());
    QScrollBar* bar = card->listScrollView()->verticalScrollBar();
    const double pitch = card->rowHeight() + 2;
    int resets = 0;
    card->dismissTimerReset = [&] { ++resets; };

    bar->setValue(int(std::round(0.6 * pitch)));
    advance(0.15);
    EXPECT_EQ(bar->value(), int(std::round(0.6 * pitch))) << "not before 0.16 s";
    advance(0.02);
    EXPECT_EQ(bar->value(), int(std::round(pitch)));

    card->scrollByPage(1);
    EXPECT_GT(bar->value(), int(pitch));
    for (int i = 0; i < 5; ++i) {
        card->scrollByPage(1);
    }
    EXPECT_EQ(bar->value(), bar->maximum()) << "the end of the list";
    for (int i = 0; i < 8; ++i) {
        card->scrollByPage(-1);
    }
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(resets, 14);
}

TEST_F(CardTest, OneHit) {
    auto card = makeCard(cardHits(1), pages());
    EXPECT_EQ(card->headerLabel()->text(), "识别到 1 个标的");
    EXPECT_EQ(card->rows()[0]->keyNumber(), std::nullopt) << "no numbers with one hit";
    EXPECT_FALSE(card->rows()[0]->reservesNumberColumn());
    EXPECT_EQ(card->pageLabel(), nullptr);
    EXPECT_EQ(card->footerLabel()->text(), "单击或回车跳转 同花顺");
    auto list = makeCard(cardHits(1), scrolling());
    EXPECT_EQ(list->listScrollView()->height(), int(std::round(list->rowHeight())));
    EXPECT_EQ(list->scrollRangeLabel()->text(), "1–1 / 1");
}

TEST_F(CardTest, RebuildPullsPageAndSelectionBack) {
    auto card = makeCard(cardHits(25), pages());
    card->pageIndex = 5;
    card->selectedGlobal = 40;
    card->relayout();
    EXPECT_EQ(card->pageIndex, 2);
    EXPECT_EQ(card->selectedGlobal, 24);
    card->hits.resize(3);
    card->relayout();
    EXPECT_EQ(card->pageIndex, 0);
    EXPECT_EQ(card->selectedGlobal, 2);
}

TEST_F(CardTest, HighlightPassesBetweenKeyboardAndPointer) {
    auto card = makeCard(cardHits(6), pages()).release();
    auto panel = showInPanel(card);
    ResultRowView* fourth = card->rows()[3];
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), fourth->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(card, &enter);
    EXPECT_TRUE(fourth->isHovering());
    EXPECT_EQ(card->selectedGlobal, 3);

    card->selectedGlobal = 1;
    card->showKeyboardSelection();
    EXPECT_FALSE(fourth->isHovering());
    EXPECT_TRUE(card->rows()[1]->isKeyboardSelected());
    EXPECT_TRUE(card->rows()[1]->isHighlighted());

    // The pointer moves over the first row: the keyboard highlight goes, the pointer's comes.
    ResultRowView* first = card->rows()[0];
    QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), first->mapToGlobal(QPointF(6, 6)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(first, &move);
    EXPECT_FALSE(card->keyboardFocusActive());
    EXPECT_FALSE(card->rows()[1]->isKeyboardSelected());
    EXPECT_TRUE(first->isHovering());
    EXPECT_EQ(card->selectedGlobal, 0);

    // Leaving the card takes every highlight away but keeps the selection.
    int hovers = 0;
    card->onHoverChanged = [&](bool in) { hovers += in ? 10 : 1; };
    card->selectedGlobal = 2;
    card->showKeyboardSelection();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card, &leave);
    EXPECT_EQ(hovers, 1);
    EXPECT_EQ(card->selectedGlobal, 2);
    for (const ResultRowView* row : card->rows()) {
        EXPECT_FALSE(row->isHighlighted());
    }
}

TEST_F(CardTest, RowThatCannotBeJumpedToIsNeverHoveredButStillPicks) {
    std::vector<StockHit> hits = cardHits(2);
    hits[1] = cardHit("688999", "新股", true);
    auto card = makeCard(hits, pages()).release();
    auto panel = showInPanel(card);
    ResultRowView* unlisted = card->rows()[1];
    EXPECT_FALSE(unlisted->isJumpable());
    card->updateHover(windowCentre(unlisted));
    EXPECT_FALSE(unlisted->isHovering());
    EXPECT_FALSE(unlisted->isHighlighted());
    EXPECT_EQ(card->selectedGlobal, 1) << "it is still the selection";
    EXPECT_TRUE(sameToken(unlisted->nameLabel()->color(), T::textMuted()));
    card->showKeyboardSelection();
    EXPECT_TRUE(unlisted->isHighlighted()) << "the keyboard may select it";

    std::vector<std::string> picked;
    card->onPick = [&](const StockHit& hit) { picked.push_back(hit.entry->code); };
    clickAt(unlisted, QPoint(10, 10));
    EXPECT_EQ(picked, std::vector<std::string>{"688999"});
    EXPECT_EQ(unlisted->alpha(), 1) << "no press feedback";
    clickAt(card->rows()[0], QPoint(10, 10));
    EXPECT_DOUBLE_EQ(card->rows()[0]->alpha(), UISpec::ResultRow::pressedAlpha);
    advance(0.08);
    EXPECT_EQ(card->rows()[0]->alpha(), 1);
    EXPECT_EQ(picked.size(), 2u);
}

TEST_F(CardTest, AskAndRemoteRows) {
    auto card = makeCard(cardHits(3), pages());
    EXPECT_TRUE(card->jumpActionRow()->isHidden());
    EXPECT_TRUE(card->remoteActionRow()->isHidden());

    std::vector<std::string> actions;
    card->askKind = PeerAskKind::idle;
    card->askSendAction = [&] { actions.push_back("send"); };
    card->askStayAction = [&] { actions.push_back("stay"); };
    card->remoteSendAction = [&] { actions.push_back("remote open"); };
    card->remoteHintAction = [&] { actions.push_back("remote hint"); };
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        card->relayout();
        EXPECT_FALSE(card->jumpActionRow()->isHidden());
        EXPECT_EQ(card->actionLeftButton()->text(), "发到另一台");
        EXPECT_EQ(card->actionRightButton()->text(), "留在本机");
        EXPECT_TRUE(sameToken(card->actionRightButton()->textColor(), T::paperAccent()))
            << "stay focused";
        EXPECT_TRUE(sameToken(card->actionLeftButton()->textColor(), T::textSecondary()));
    }
    clickAt(card->actionLeftButton(), QPoint(3, 3));
    clickAt(card->actionRightButton(), QPoint(3, 3));
    card->askKind = PeerAskKind::missing;
    card->askFocusOnStay = false;
    card->relayout();
    EXPECT_EQ(card->actionLeftButton()->text(), "发过去提示");
    EXPECT_TRUE(sameToken(card->actionLeftButton()->textColor(), T::paperAccent()));
    EXPECT_TRUE(card->remoteActionRow()->isHidden());

    // The ask offers the hand-over itself: no remote row beside it.
    card->setRemoteActionsAvailable(true);
    card->relayout();
    EXPECT_TRUE(card->remoteActionRow()->isHidden());

    card->askKind.reset();
    card->relayout();
    EXPECT_TRUE(card->jumpActionRow()->isHidden());
    EXPECT_FALSE(card->remoteActionRow()->isHidden());
    auto buttons = card->remoteActionRow()->findChildren<PaperTextControl*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "发到另一台");
    EXPECT_EQ(buttons[1]->text(), "只让对方提示");
    clickAt(buttons[0], QPoint(3, 3));
    clickAt(buttons[1], QPoint(3, 3));
    EXPECT_EQ(actions, (std::vector<std::string>{"send", "stay", "remote open", "remote hint"}));
}

TEST_F(CardTest, HeaderControlsOfFloatingAndPinnedCards) {
    auto floating = makeCard(cardHits(2), pages());
    ASSERT_NE(floating->pinButton(), nullptr);
    EXPECT_EQ(floating->pinButton()->toolTip(), "钉住");
    EXPECT_EQ(floating->closeButton(), nullptr);
    EXPECT_EQ(floating->pinButton()->parentWidget()->height(), 22);
    int pins = 0, closes = 0;
    floating->onPin = [&] { ++pins; };
    QTest::mouseClick(floating->pinButton(), Qt::LeftButton);
    EXPECT_EQ(pins, 1);

    auto pinned = makeCard(cardHits(2), {.keyboardNav = true, .pinned = true});
    ASSERT_NE(pinned->closeButton(), nullptr);
    EXPECT_EQ(pinned->pinButton()->toolTip(), "置顶");
    EXPECT_EQ(pinned->closeButton()->toolTip(), "关闭");
    EXPECT_EQ(pinned->pinButton()->parentWidget()->height(), 28);
    pinned->onClose = [&] { ++closes; };
    QTest::mouseClick(pinned->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(static_cast<CardHeaderRow*>(pinned->pinButton()->parentWidget())->isDraggable);

    auto bare = makeCard(cardHits(2), {.showsPin = false});
    EXPECT_EQ(bare->pinButton(), nullptr);
    EXPECT_EQ(bare->headerLabel()->parentWidget()->layout()->indexOf(bare->headerLabel()), 0)
        << "the label alone is the header";
}

TEST_F(CardTest, SwitchingToPagesShowsTheSelectedRowsPage) {
    auto card = makeCard(cardHits(25), scrolling());
    card->selectedGlobal = 23;
    card->showKeyboardSelection();
    card->setOverflowMode(ResultCardOverflowMode::pages);
    EXPECT_EQ(card->pageIndex, 2);
    EXPECT_EQ(card->selectedGlobal, 23);
    EXPECT_EQ(selectedRow(*card), 3);
    EXPECT_EQ(card->listScrollView(), nullptr);

    card->setOverflowMode(ResultCardOverflowMode::scroll);
    card->selectedGlobal.reset();
    card->setOverflowMode(ResultCardOverflowMode::pages);
    EXPECT_EQ(card->pageIndex, 0);

    auto pinned =
        makeCard(cardHits(25), {.overflowMode = ResultCardOverflowMode::scroll, .pinned = true});
    pinned->setOverflowMode(ResultCardOverflowMode::pages);
    EXPECT_EQ(pinned->overflowMode(), ResultCardOverflowMode::scroll) << "pinned cards ignore it";
}

TEST_F(CardTest, PageTurnsAskForThePagesWidthAndReportTheSize) {
    auto card = makeCard(cardHits(25), pages());
    std::vector<std::string> firstCodes;
    card->preferredPageWidth = [&](std::span<const StockHit> hits) {
        firstCodes.push_back(hits.front().entry->code + "/" + std::to_string(hits.size()));
        return 250.0;
    };
    double reportedWidth = 0, reportedHeight = 0;
    card->onContentSizeChanged = [&](double w, double h) {
        reportedWidth = w;
        reportedHeight = h;
    };
    card->goToPage(2);
    EXPECT_EQ(firstCodes, std::vector<std::string>{"600021/5"});
    EXPECT_EQ(reportedWidth, 250);
    EXPECT_DOUBLE_EQ(reportedHeight, card->measuredContentHeight());
    const double five = card->measuredContentHeight();
    card->goToPage(1);
    EXPECT_NEAR(card->measuredContentHeight() - five, 5 * (card->rowHeight() + 2), 0.5)
        << five << " " << card->measuredContentHeight();
}
