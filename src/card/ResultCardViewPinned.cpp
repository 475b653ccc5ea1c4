// The operations a pinned card's window uses to keep its card in step with the panel.

#include "card/ResultCardView.h"
#include "card/ResultCardViewInternal.h"
#include "card/ResultRowView.h"
#include "card/base/PinnedCardGeometry.h"
#include "card/base/ResultCardNavigation.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperQtBridge.h"

#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace nerevo {

namespace {

// Fits a pinned card to its window and passes the window's state on to the rows and the pin
// button. fittingHeight() tells the height the card would like, while applySize() takes the size
// it is given and leaves the list what chromeHeight() does not use. Apart from layoutNow() and
// fittingHeight(), the card's methods here do nothing on an unpinned card. Lengths stay doubles
// and are rounded only when handed to a widget.
int rounded(double length) {
    return int(std::round(length));
}

} // namespace

// Lays the card out at once instead of on a later event, so that the list's height can be read
// right afterwards.
void ResultCardView::layoutNow() {
    paper_->setGeometry(rect());
    stackLayout_->activate();
}

void ResultCardView::setTopmost(bool topmost) {
    if (!pinned_) {
        return;
    }
    // Stored before the button is checked, so a header built later still starts in the right
    // state.
    isTopmost_ = topmost;
    if (!pinButton_) {
        return;
    }
    pinButton_->setOn(topmost);
    pinButton_->refreshColors();
    pinButton_->setTooltipText(topmost ? QStringLiteral("取消置顶") : QStringLiteral("置顶"));
}

void ResultCardView::setActiveCard(bool active) {
    if (!pinned_ || active == isActiveCard_) {
        return;
    }
    isActiveCard_ = active;
    for (ResultRowView* row : rows_) {
        row->setNumberBadgeActive(active);
        if (!active) {
            row->setKeyboardSelected(false);
            if (row->isHovering()) {
                row->setHovering(false);
            }
        }
    }
    if (!active) {
        // With the keyboard's hold released, the pointer may drive the rows' hover again.
        keyboardFocusActive_ = false;
    }
}

void ResultCardView::setPinnedViewportHeight(double height) {
    if (!pinned_ || !listScrollView_) {
        return;
    }
    // Never less than one row. The value is remembered so that buildScrollRows() can give a
    // rebuilt list the same height.
    pinnedViewport_ = std::max(height, rowHeight_);
    listScrollView_->setFixedHeight(rounded(*pinnedViewport_));
    layoutNow();
    updateVisibleKeyNumbers();
}

// The height of everything but the list: insets, visible items and the gaps between them. With a
// scale of 1, a header of 28, a footer of 20 and a spacing of 8 around the list, it is 32 + 28 +
// 20 + 2 * 8 = 96. It is empty for an unpinned card, so check pinned_ before dereferencing it.
std::optional<double> ResultCardView::chromeHeight() const {
    if (!pinned_) {
        return std::nullopt;
    }
    double sum = 32 * scale_;
    int visible = 0;
    for (int i = 0; i < stackLayout_->count(); ++i) {
        QLayoutItem* item = stackLayout_->itemAt(i);
        const QWidget* widget = item->widget();
        if (!widget && item->spacerItem()) {
            sum += item->sizeHint().height(); // set room, with no spacing of its own
        }
        if (!widget || widget->isHidden()) {
            continue;
        }
        // The list counts here although its height does not, because the gaps around it belong to
        // the chrome.
        ++visible;
        if (widget != listScrollView_) {
            sum += card_view::stackItemHeight(*item, stackWidth());
        }
    }
    return sum + stackLayout_->spacing() * std::max(visible - 1, 0);
}

double ResultCardView::fittingHeight() const {
    if (pinned_ && isScrollMode()) {
        // Uses the height the hits call for, not the list's present one, which only reflects the
        // last size given.
        return PinnedCardGeometry::listViewportHeight(
                   int(hits.size()), ResultCardNavigation::maxRowsPerPage, rowHeight_,
                   ResultCardLayout::rowGap * scale_) +
               *chromeHeight();
    }
    return measuredContentHeight();
}

void ResultCardView::scrollToRow(int row) {
    if (!pinned_) {
        return;
    }
    if (!isScrollMode()) {
        // Whole-number division finds the page: with ten rows to a page, row 23 is on page 2,
        // counted from 0.
        goToPage(row / rowsPerPage());
        return;
    }
    if (!listScrollView_) {
        return;
    }
    const double viewport = visibleListHeight();
    const double document = listScrollView_->widget() ? listScrollView_->widget()->height() : 0;
    // If a row and its gap take 44, row 5 starts at 220. The top is capped so that the list's end
    // never rises above the viewport's bottom, and a negative row counts as 0.
    const double top =
        std::min(std::max(document - viewport, 0.0),
                 (rowHeight_ + ResultCardLayout::rowGap * scale_) * std::max(row, 0));
    QScrollBar* bar = listScrollView_->verticalScrollBar();
    // The scroll area sets its range on its next layout; the list may not have had one yet.
    if (bar->maximum() < rounded(top)) {
        // setValue() clamps to the range, so with the old one the jump would stop short.
        bar->setRange(0, rounded(std::max(document - viewport, 0.0)));
    }
    bar->setValue(rounded(top));
    updateVisibleKeyNumbers();
}

void ResultCardView::applySize(double width, double height) {
    if (!pinned_) {
        return;
    }
    width_ = width;
    if (isScrollMode() && listScrollView_) {
        if (QWidget* document = listScrollView_->widget()) {
            const double gap = ResultCardLayout::rowGap * scale_;
            const double rowWidth = std::max(width - 32 * scale_, 1.0);
            double y = 0;
            for (ResultRowView* row : rows_) {
                row->setGeometry(toWidgetRect({0, y, rowWidth, rowHeight_}));
                y += rowHeight_ + gap;
            }
            // The last row has no gap below it: three rows of 40 with gaps of 4 leave y at 132 and
            // the document at 128. With no rows the result would be negative, hence the floor of
            // 0.
            document->resize(rounded(rowWidth), rounded(std::max(y - gap, 0.0)));
        }
        // With a height of 500 and a chrome of 96 the list gets 404, but never less than one row.
        pinnedViewport_ = std::max(rowHeight_, height - *chromeHeight());
        listScrollView_->setFixedHeight(rounded(*pinnedViewport_));
    }
    updateGeometry();
    layoutNow();
    if (!isScrollMode()) {
        return;
    }
    updateVisibleKeyNumbers();
    // The new height may leave a row cut at the edge; the snap waits until resizing pauses.
    scheduleRowSnap();
}

} // namespace nerevo
