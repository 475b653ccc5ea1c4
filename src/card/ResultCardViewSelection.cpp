// Which row is selected and which is under the pointer: the keyboard's selection and its moves,
// pages and edges, the hover that follows the pointer, and a row removed from the card.

#include "card/NotThisBubble.h"
#include "card/ResultCardViewInternal.h"
#include "card/ResultRowView.h"
#include "card/base/ResultCardNavigation.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

namespace nerevo {

namespace Navigation = ResultCardNavigation;

using namespace card_view;

// --- Selection and hover -----------------------------------------------------------------

void ResultCardView::clearKeyboardSelection() {
    // Only the drawn mark goes away; selectedGlobal keeps its value, so a later
    // showKeyboardSelection() can draw it again.
    for (ResultRowView* row : rows_) {
        row->setKeyboardSelected(false);
    }
}

// Hands the card over to the keyboard: while keyboardFocusActive_ is set, updateHover() returns at
// once, so a resting pointer cannot take the selection back. pointerMoved(), enterEvent() and
// handleMouseExit() clear the flag again.
void ResultCardView::showKeyboardSelection() {
    keyboardFocusActive_ = true;
    for (ResultRowView* row : rows_) {
        if (row->isHovering()) {
            row->setHovering(false);
        }
    }
    if (!selectedGlobal) {
        clearKeyboardSelection();
        return;
    }
    const int pageStart =
        isScrollMode() ? 0
                       : Navigation::pageRange(pageIndex, int(hits.size()), rowsPerPage()).start;
    // selectedGlobal counts through all hits, rows_ only through the rows laid out. With a page
    // that starts at 10, selection 12 is row 2; in scroll mode the start is 0 and both numbers
    // agree.
    const int local = *selectedGlobal - pageStart;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setKeyboardSelected(int(i) == local);
    }
    // A selection on another page gives a local index outside rows_, such as 3 - 5 = -2. No row is
    // marked then and nothing scrolls.
    if (local >= 0 && local < int(rows_.size()) && listScrollView_) {
        listScrollView_->ensureWidgetVisible(rows_[std::size_t(local)], 0, 0);
    }
}

void ResultCardView::updateHover(QPointF windowPoint) {
    if (keyboardFocusActive_) {
        return;
    }
    const QWidget* win = window();
    // A row scrolled out of the list's view is not under the pointer, wherever its bounds lie.
    const bool inList =
        !listScrollView_ || QRectF(listScrollView_->viewport()->rect())
                                .contains(listScrollView_->viewport()->mapFrom(win, windowPoint));
    // The loop goes on after a match, because the rows the pointer has left must lose their hover
    // too.
    std::optional<int> under;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        ResultRowView* row = rows_[i];
        const bool inside = inList && QRectF(row->rect()).contains(row->mapFrom(win, windowPoint));
        row->setHovering(inside);
        if (inside && !under) {
            under = int(i);
        }
    }
    // Hover and selection share selectedGlobal, so a pointer between or beside the rows leaves
    // nothing selected and selectedHit() returns none.
    if (!under) {
        selectedGlobal = std::nullopt;
        return;
    }
    const int pageStart =
        isScrollMode() ? 0
                       : Navigation::pageRange(pageIndex, int(hits.size()), rowsPerPage()).start;
    // The row's position decides here, not its state: a row that refuses the hover because it is
    // disabled or not jumpable still becomes the selection.
    selectedGlobal = *under + pageStart;
}

QPointF ResultCardView::pointerInWindow() const {
    if (!pointerGlobal_) {
        // Far outside every window: nothing is under the pointer.
        return {-1e6, -1e6};
    }
    return window()->mapFromGlobal(QPointF(*pointerGlobal_));
}

// A real movement ends the keyboard's lead. The flag must be cleared before updateHover(), which
// would otherwise return without doing anything.
void ResultCardView::pointerMoved(QPointF windowPoint) {
    if (keyboardFocusActive_) {
        keyboardFocusActive_ = false;
        clearKeyboardSelection();
    }
    updateHover(windowPoint);
}

void ResultCardView::setPointerWatch(bool on) {
    // The state changes only together with the filter, so a repeated call with the same value does
    // nothing. qApp is null when no application object exists.
    if (on == watchingPointer_ || !qApp) {
        return;
    }
    watchingPointer_ = on;
    if (on) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool ResultCardView::eventFilter(QObject* watched, QEvent* event) {
    // While the pointer is over the card, every movement over any of its views is seen here,
    // also over the views that do not follow the pointer themselves.
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == this || isAncestorOf(widget)) {
            const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
            // An unchanged position is skipped. The same movement can arrive again as the event
            // passes from a child to its parents, and a move without a change of place must not
            // end the keyboard's lead.
            if (pointerGlobal_ != global.toPoint()) {
                pointerGlobal_ = global.toPoint();
                pointerMoved(window()->mapFromGlobal(global));
            }
        }
    }
    // The event is only observed, never consumed, so the widget below the pointer still gets it.
    return QWidget::eventFilter(watched, event);
}

void ResultCardView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setPointerWatch(true);
    pointerGlobal_ = event->globalPosition().toPoint();
    if (onHoverChanged) {
        // The call runs on a copy, so that a handler which replaces or clears onHoverChanged does
        // not destroy the function while it is running.
        const auto hover = onHoverChanged;
        hover(true);
    }
    keyboardFocusActive_ = false;
    clearKeyboardSelection();
    updateHover(window()->mapFromGlobal(event->globalPosition()));
}

void ResultCardView::mouseMoveEvent(QMouseEvent* event) {
    // A running window drag takes the movement; otherwise the base class handles it.
    if (!drag_.move(event->globalPosition().toPoint())) {
        QWidget::mouseMoveEvent(event);
    }
}

void ResultCardView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setPointerWatch(false);
    // The position is forgotten before handleMouseExit() runs its callback, so a hover check made
    // there through pointerInWindow() finds no row.
    pointerGlobal_.reset();
    handleMouseExit();
}

void ResultCardView::handleMouseExit() {
    if (onHoverChanged) {
        const auto hover = onHoverChanged;
        hover(false);
    }
    for (ResultRowView* row : rows_) {
        row->setHovering(false);
        row->setKeyboardSelected(false);
    }
    keyboardFocusActive_ = false;
    hideNotThisBubble();
}

void ResultCardView::mousePressEvent(QMouseEvent* event) {
    // The drag is tried only on a pinned card; when none begins, the press goes to the base class.
    if (!pinned_ || !beginWindowDrag(this, event, drag_)) {
        QWidget::mousePressEvent(event);
    }
}

void ResultCardView::mouseReleaseEvent(QMouseEvent* event) {
    drag_.end();
    QWidget::mouseReleaseEvent(event);
}

void ResultCardView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    hideNotThisBubble();
}

// --- Keyboard operations -------------------------------------------------------------------

int ResultCardView::firstVisibleIndex() const {
    // An index into all hits in both modes: page 2 with 5 rows per page begins at 10.
    return isScrollMode() ? firstVisibleRow() : pageIndex * rowsPerPage();
}

// The range is checked on each call, so an index left over from a longer list gives none instead
// of reading past the end.
std::optional<StockHit> ResultCardView::selectedHit() const {
    if (selectedGlobal && *selectedGlobal >= 0 && *selectedGlobal < int(hits.size())) {
        return hits[std::size_t(*selectedGlobal)];
    }
    return std::nullopt;
}

std::optional<StockHit> ResultCardView::firstShownHit() const {
    if (shownHits_.empty()) {
        return std::nullopt;
    }
    return shownHits_.front();
}

void ResultCardView::selectFirst() {
    // selectRow(0) would start from the first visible row in scroll mode; the first hit of the
    // whole list is wanted here, so the index is set directly.
    if (isScrollMode()) {
        if (!shownHits_.empty()) {
            selectedGlobal = 0;
            showKeyboardSelection();
        }
        return;
    }
    selectRow(0);
}

std::optional<StockHit> ResultCardView::selectRow(int onPageIndex) {
    // p is an index into shownHits_. In scroll mode the argument counts from the first visible
    // row: argument 2 with row 7 on top gives 9. On pages it counts from the page's first row, and
    // pageStart is added below for the global index.
    const int p = onPageIndex + (isScrollMode() ? firstVisibleRow() : 0);
    if (p < 0 || p >= int(shownHits_.size())) {
        return std::nullopt;
    }
    const int pageStart =
        isScrollMode() ? 0
                       : Navigation::pageRange(pageIndex, int(hits.size()), rowsPerPage()).start;
    selectedGlobal = p + pageStart;
    showKeyboardSelection();
    return shownHits_[std::size_t(p)];
}

void ResultCardView::moveSelection(int delta) {
    const int total = int(hits.size());
    if (rows_.empty() || total == 0) {
        return;
    }
    const int perPage = rowsPerPage();
    const auto index =
        Navigation::nextSelection(selectedGlobal, delta, pageIndex, total, perPage, isScrollMode());
    if (!index) {
        return;
    }
    if (!isScrollMode()) {
        const int pages = Navigation::pageCount(total, perPage);
        // The page that holds the new index: index 12 with 5 rows per page lies on page 2. The
        // limits keep the result between 0 and the last page.
        const int page = std::min(pages - 1, std::max(*index / perPage, 0));
        if (page != pageIndex) {
            pageIndex = page;
            selectedGlobal = *index;
            // The keyboard leads: the relayout's hover check must not take the selection away.
            keyboardFocusActive_ = true;
            relayout();
            showKeyboardSelection();
            return;
        }
    }
    selectedGlobal = *index;
    showKeyboardSelection();
}

// Does nothing in scroll mode, unlike pageStep(), which scrolls the list there.
void ResultCardView::pageBy(int pages) {
    if (!isScrollMode()) {
        goToPage(pageIndex + pages);
    }
}

void ResultCardView::pageStep(bool backward) {
    if (isScrollMode()) {
        scrollByPage(backward ? -1 : 1);
    } else {
        goToPage(pageIndex + (backward ? -1 : 1));
    }
}

void ResultCardView::selectEdge(bool first) {
    const int total = int(hits.size());
    if (total == 0) {
        return;
    }
    const int index = first ? 0 : total - 1;
    if (isScrollMode()) {
        selectedGlobal = index;
        showKeyboardSelection();
        return;
    }
    const int pages = Navigation::pageCount(total, rowsPerPage());
    const int page = first ? 0 : pages - 1;
    // Set before the relayout, so that the new page is already built with the new selection in
    // place.
    selectedGlobal = index;
    if (page != pageIndex) {
        pageIndex = page;
        keyboardFocusActive_ = true;
        relayout();
    }
    showKeyboardSelection();
    run(dismissTimerReset);
}

// Removes the hit with the same code and market, moves the selection to fit the shorter list and
// lays the card out again. Returns the number of hits left; at 0 it returns early without a
// relayout, so the caller has to deal with the empty card.
int ResultCardView::removeHit(const StockHit& hit) {
    const auto same = [&hit](const StockHit& other) {
        return other.entry->code == hit.entry->code && other.entry->market == hit.entry->market;
    };
    const auto found = std::find_if(hits.begin(), hits.end(), same);
    const std::optional<int> r =
        found == hits.end() ? std::nullopt : std::optional<int>(int(found - hits.begin()));
    std::erase_if(hits, same);
    const int n = int(hits.size());
    if (n == 0) {
        selectedGlobal.reset();
        return 0;
    }
    if (selectedGlobal) {
        int s = *selectedGlobal;
        // A removal behind the selection leaves its index alone.
        if (!r || *r > s) {
            s = std::min(s, n - 1);
        } else if (*r < s) {
            // A removal before the selection moves the selected hit up by one: with 4 selected and
            // 1 removed, the same hit is now at 3.
            s = s - 1;
        } else {
            // The selected hit itself is gone, so the one that took its place is selected, or the
            // new last one: removing index 4 of 5 hits selects 3.
            s = std::min(*r, n - 1);
        }
        selectedGlobal = s;
    }
    if (isScrollMode() && listScrollView_) {
        // Read before relayout(), which may rebuild the list and lose the scroll position.
        const int top = listScrollView_->verticalScrollBar()->value();
        relayout();
        // Checked again because relayout() may have left the card without a scrolling list.
        if (listScrollView_) {
            QScrollBar* bar = listScrollView_->verticalScrollBar();
            const double document =
                listScrollView_->widget() ? listScrollView_->widget()->height() : 0;
            // The old offset is kept as far as the shorter list allows: offset 300, with 500 of
            // content and 240 visible, becomes 260.
            bar->setValue(
                int(std::min<double>(top, std::max(document - visibleListHeight(), 0.0))));
            updateVisibleKeyNumbers();
            // Other rows may now lie under a pointer that has not moved, and no mouse event would
            // report that.
            if (!keyboardFocusActive_ && isVisible()) {
                updateHover(pointerInWindow());
            }
        }
    } else {
        relayout();
    }
    showKeyboardSelection();
    return n;
}

} // namespace nerevo
