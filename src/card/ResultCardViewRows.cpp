// The card's rows and its pages: the scrolling list or the page of rows, the page and range
// lines, the numbers of the rows in view, and the overflow mode that chooses between them.

#include "card/NotThisBubble.h"
#include "card/ResultCardFonts.h"
#include "card/ResultCardViewInternal.h"
#include "card/ResultRowView.h"
#include "card/base/PinnedCardGeometry.h"
#include "card/base/ResultCardLabels.h"
#include "card/base/ResultCardNavigation.h"
#include "core/NerevoLog.h"
#include "ui/PaperMainQueue.h"
#include "ui/PaperQtBridge.h"
#include "ui/PaperWindow.h"

#include <QScrollBar>
#include <algorithm>
#include <cstdio>

namespace nerevo {

namespace T = SettingsTheme;
namespace Labels = ResultCardLabels;
namespace Navigation = ResultCardNavigation;

using namespace card_view;

// Fills the card with rows, as one scrolling list or a page at a time, and keeps range line, key
// numbers, hover and selection in step as they move. In scroll mode the scroll bar's value is the
// shared state: a change reaches listDidScroll(), which refreshes what depends on it and schedules
// a snap to a row. In page mode goToPage() moves pageIndex and lays the card out again. Both modes
// read rowHeight_, scale_ and hits, which must be set before rows are built.
void ResultCardView::buildScrollRows(int total) {
    const double gap = ResultCardLayout::rowGap * scale_;
    const double viewport =
        PinnedCardGeometry::listViewportHeight(int(hits.size()), kListRows, rowHeight_, gap);
    auto* scroll = new PaperScrollView();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(false);
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The card's keys go to its panel, never to the list.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);

    const double rowWidth = width_ - 32 * scale_;
    auto* document = new FlippedDocumentView();
    double y = 0;
    for (const StockHit& hit : hits) {
        // No number yet: it depends on the scroll position, so updateVisibleKeyNumbers() hands it
        // out once the list stands.
        ResultRowView* row = makeRow(hit, total, std::nullopt);
        row->setParent(document);
        row->setGeometry(toWidgetRect({0, y, rowWidth, rowHeight_}));
        y += rowHeight_ + gap;
    }
    // Takes off the gap added after the last row. Without hits y is 0, and the floor keeps the
    // height from going negative.
    const double documentHeight = std::max(y - gap, 0.0);
    document->resize(px(rowWidth), px(documentHeight));
    scroll->setWidget(document);
    // The scroll area gives its document the window's background; the rows lie on the paper.
    document->setAutoFillBackground(false);
    // A pinned card keeps the height its window last gave it, even when the list is rebuilt.
    // Otherwise the list fits its hits, up to kListRows rows.
    scroll->setFixedHeight(px(pinned_ && pinnedViewport_ ? *pinnedViewport_ : viewport));
    addToStack(scroll);
    // Must be set before updateVisibleKeyNumbers() below, which reads the scroll position through
    // it.
    listScrollView_ = scroll;
    // Fires for scrolling by code as well as by hand, so scrollToRow() and scrollByPage() need not
    // call listDidScroll() themselves.
    scrollBoundsObserver_ = connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                    [this] { listDidScroll(); });
    updateVisibleKeyNumbers();
    char scaleText[32];
    std::snprintf(scaleText, sizeof scaleText, "%.2f", scale_);
    LogFields fields{{"rows", std::to_string(rows_.size())},
                     {"viewport", std::to_string(int(viewport))},
                     {"doc", std::to_string(int(documentHeight))},
                     {"scale", scaleText}};
    if (log_) {
        NerevoLog::event(LogLevel::info, "nv.card.scroll.ok", fields, {}, *log_);
    } else {
        NerevoLog::event(LogLevel::info, "nv.card.scroll.ok", fields);
    }
}

// Pages count from 0. Of three pages, page 0 shows only the next button, page 1 both, and page 2
// only the previous one. The next button stands at the leading edge, the previous one at the
// trailing edge.
void ResultCardView::buildPageRow(int pages) {
    auto* label = new PaperLabel(qt(Labels::pageLine(pageIndex, pages)),
                                 ResultCardFonts::pageLine(scale_), T::textFaint());
    auto* row = new CardLineRow(20 * scale_, label);
    nextPageButton_ = makeTextButton(QStringLiteral("下一页"), &ResultCardView::nextPageTapped);
    previousPageButton_ =
        makeTextButton(QStringLiteral("上一页"), &ResultCardView::previousPageTapped);
    row->setEnds(nextPageButton_, previousPageButton_);
    nextPageButton_->setVisible(pageIndex + 1 < pages);
    previousPageButton_->setVisible(pageIndex >= 1);
    pageRow_ = row;
    addToStack(row);
}

// Makes a row and wires its callbacks, but leaves its parent and geometry to the caller. Numbers
// are enabled only from two hits on, and only with keyboard navigation. The callbacks hold their
// own copy of the hit and a guarded pointer to the card.
ResultRowView* ResultCardView::makeRow(const StockHit& hit, int totalCount,
                                       std::optional<int> keyNumber) {
    auto* row =
        new ResultRowView(hit, showNotThis_, keyNumber, totalCount >= 2 && keyboardNav_, rowHeight_,
                          scale_, isScrollMode() ? kScrollTrailingInset : kPageTrailingInset);
    QPointer<ResultCardView> self(this);
    QPointer<ResultRowView> weakRow(row);
    row->onPick = [self, hit] {
        // The card's handler is read at the press, so one set after the row was made still
        // applies. It runs from a copy, as it may replace itself.
        if (self && self->onPick) {
            const auto pick = self->onPick;
            pick(hit);
        }
    };
    row->blankAreaDragsWindow = pinned_;
    row->onNotThis = [self, hit] {
        if (self && self->onNotThis) {
            const auto mark = self->onNotThis;
            mark(hit);
        }
    };
    row->onHoverRefresh = [self] {
        // While the keyboard holds the selection, a resting pointer must not take it over.
        if (self && !self->keyboardFocusActive_ && self->isVisible()) {
            self->updateHover(self->pointerInWindow());
        }
    };
    row->onNotThisHover = [self, weakRow](bool visible) {
        if (self && weakRow) {
            self->setNotThisBubble(weakRow, visible);
        }
    };
    // The order of creation is the row's index: updateVisibleKeyNumbers() numbers rows by their
    // place in this list.
    rows_.push_back(row);
    row->setJumpable(!hit.entry->prelisting);
    row->setNumberBadgeActive(isActiveCard_);
    return row;
}

// --- Paging, scrolling and numbers -------------------------------------------------------

bool ResultCardView::isScrollMode() const {
    return overflowMode_ == ResultCardOverflowMode::scroll;
}

double ResultCardView::rowHeight() const {
    return rowHeight_;
}

int ResultCardView::rowsPerPage() const {
    // Worked out anew on each call. pageIndex counts pages of this size, so it points at other
    // rows once the height cap, row height or scale changes.
    return ResultCardLayout::rowsPerPage(pinned_, heightCap_, rowHeight_, scale_);
}

double ResultCardView::visibleListHeight() const {
    // The list's own height: its viewport follows it only once it was laid out.
    return listScrollView_ ? listScrollView_->height() - 2 * listScrollView_->frameWidth() : 0;
}

int ResultCardView::firstVisibleRow() const {
    if (!listScrollView_) {
        return 0;
    }
    const ResultCardLayout::ListMetrics list{rowHeight_, scale_, int(hits.size())};
    return list.firstVisibleRow(listScrollView_->verticalScrollBar()->value());
}

// Out-of-range pages are clamped: with three pages, page 5 becomes page 2. If the page stays the
// same, or there is only one, it returns early without a new layout and without resetting the
// dismiss timer.
void ResultCardView::goToPage(int page) {
    const int total = int(hits.size());
    const int perPage = rowsPerPage();
    const int pages = Navigation::pageCount(total, perPage);
    if (pages < 2) {
        return;
    }
    const int target = std::clamp(page, 0, pages - 1);
    if (target == pageIndex) {
        return;
    }
    // The card's own page size, which is below ten when its screen is small.
    selectedGlobal = Navigation::selectionAfterPageChange(selectedGlobal, target, total, perPage);
    pageIndex = target;
    // An unpinned card takes the width that suits the rows of the new page alone; a pinned one
    // keeps the width its window set.
    if (!pinned_ && preferredPageWidth) {
        const Navigation::Range range = Navigation::pageRange(target, total, perPage);
        width_ = preferredPageWidth(std::span<const StockHit>(hits).subspan(
            std::size_t(range.start), std::size_t(range.size())));
    }
    // Needs the new pageIndex and width_, and comes before showKeyboardSelection() so that the
    // selection is marked on the new page.
    relayout();
    showKeyboardSelection();
    run(dismissTimerReset);
}

void ResultCardView::scrollByPage(int direction) {
    if (!listScrollView_) {
        return;
    }
    QScrollBar* bar = listScrollView_->verticalScrollBar();
    const double viewport = visibleListHeight();
    const double document = listScrollView_->widget() ? listScrollView_->widget()->height() : 0;
    const ResultCardLayout::ListMetrics list{rowHeight_, scale_, int(hits.size())};
    bar->setValue(px(list.pageScrollTop(bar->value(), direction, viewport, document)));
    // Runs even when the list is already at its end: the key press still counts as use of the
    // card.
    run(dismissTimerReset);
}

PaperLabel* ResultCardView::scrollRangeLabel() const {
    return rangeRow_ ? rangeRow_->label() : nullptr;
}

PaperLabel* ResultCardView::pageLabel() const {
    return pageRow_ ? pageRow_->label() : nullptr;
}

void ResultCardView::updateScrollRangeLabel() {
    PaperLabel* label = scrollRangeLabel();
    if (!isScrollMode() || !listScrollView_ || hits.empty() || !label) {
        return;
    }
    const int total = int(hits.size());
    const ResultCardLayout::ListMetrics list{rowHeight_, scale_, total};
    const double top = listScrollView_->verticalScrollBar()->value();
    // Keeps the first row within the hits should the position lie beyond the last one.
    const int first = std::min(total - 1, list.firstVisibleRow(top));
    const int last = list.lastVisibleRow(top, visibleListHeight());
    label->setText(qt(Labels::scrollRangeLine(first, last, total)));
    // The new text may be wider or narrower, and the label is centred by hand, so it has to be
    // placed again.
    rangeRow_->layoutParts();
}

void ResultCardView::updateVisibleKeyNumbers() {
    // Comes before the early return, because the range line is wanted even when rows carry no key
    // numbers.
    updateScrollRangeLabel();
    if (!isScrollMode() || !keyboardNav_ || hits.size() < 2) {
        return;
    }
    const int first = firstVisibleRow();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Numbers follow the first row in view, so the same row gets another number, or none, as
        // the list moves.
        rows_[i]->setKeyNumber(Navigation::keyNumber(int(i), first, kListRows));
        rows_[i]->setNumberBadgeActive(isActiveCard_);
    }
}

void ResultCardView::scheduleRowSnap() {
    // Each call restarts the delay, so only a pause leads to a snap: scrolls at 0, 100 and 200 ms
    // give one snap at about 360 ms.
    rowSnapWork_.cancel();
    rowSnapWork_ = PaperMainQueue::shared().after(kSnapDelay, [self = QPointer(this)] {
        if (self) {
            self->snapListToRow();
        }
    });
}

void ResultCardView::snapListToRow() {
    if (!isScrollMode() || !listScrollView_) {
        return;
    }
    QScrollBar* bar = listScrollView_->verticalScrollBar();
    const double document = listScrollView_->widget() ? listScrollView_->widget()->height() : 0;
    const ResultCardLayout::ListMetrics list{rowHeight_, scale_, int(hits.size())};
    // An empty result leaves the list where it is. Moving the bar leads back through
    // listDidScroll() to another snap check; that chain ends once the value no longer changes, as
    // Qt then sends no signal.
    if (const auto target = list.snappedTop(bar->value(), visibleListHeight(), document)) {
        bar->setValue(px(*target));
    }
}

void ResultCardView::listDidScroll() {
    // The row the bubble points at is moving away. This also cancels a bubble still waiting for
    // its delay.
    hideNotThisBubble();
    updateVisibleKeyNumbers();
    if (!keyboardFocusActive_ && isVisible()) {
        // The rows move under a pointer that may be standing still, so no mouse event would
        // correct the hover.
        updateHover(pointerInWindow());
    }
    scheduleRowSnap();
}

void ResultCardView::setOverflowMode(ResultCardOverflowMode mode) {
    if (pinned_ || mode == overflowMode_) {
        return;
    }
    // Set before relayout(), since makeRow() picks the rows' trailing inset by the mode.
    overflowMode_ = mode;
    // Switching to pages opens the page that holds the selection, so it stays in view. The
    // scrolling list has no pages and uses 0.
    pageIndex = mode == ResultCardOverflowMode::pages
                    ? ResultCardLayout::pageShowing(selectedGlobal, int(hits.size()), rowsPerPage())
                    : 0;
    relayout();
    showKeyboardSelection();
}

} // namespace nerevo
