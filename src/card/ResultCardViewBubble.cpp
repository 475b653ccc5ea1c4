// The not-this bubble: the tooltip beside a row's not-this button, shown after a short delay.

#include "card/NotThisBubble.h"
#include "card/ResultCardViewInternal.h"
#include "card/ResultRowView.h"
#include "ui/PaperMainQueue.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>

namespace nerevo {

using namespace card_view;

// --- The not-this bubble -----------------------------------------------------------------

void ResultCardView::setNotThisBubble(ResultRowView* row, bool visible) {
    notThisBubbleWork_.cancel();
    notThisBubbleWork_ = {};
    if (!visible) {
        notThisBubble_->hide();
        if (notThisTooltip_) {
            notThisTooltip_->hide();
        }
        return;
    }
    notThisBubbleWork_ = PaperMainQueue::shared().after(
        kBubbleDelay, [self = QPointer(this), weakRow = QPointer<ResultRowView>(row)] {
            if (self && weakRow) {
                self->showNotThisBubble(weakRow);
            }
        });
}

void ResultCardView::hideNotThisBubble() {
    notThisBubbleWork_.cancel();
    notThisBubbleWork_ = {};
    if (notThisTooltip_) {
        notThisTooltip_->hide();
    }
}

bool ResultCardView::isNotThisBubbleShown() const {
    return notThisTooltip_ && notThisTooltip_->isVisible() && !notThisBubble_->isHidden();
}

void ResultCardView::showNotThisBubble(ResultRowView* row) {
    if (!row || !row->isVisible() || !isVisible()) {
        return;
    }
    QWidget* win = window();
    const QRect button = row->notThisButtonFrame(win);
    if (button.isEmpty()) {
        return;
    }
    notThisBubble_->show();
    const QSizeF box = notThisBubble_->prepare(scale_);
    if (!notThisTooltip_) {
        notThisTooltip_ = std::make_unique<NotThisBubbleWindow>(
            bubbleHolder_.release(), win->testAttribute(Qt::WA_TranslucentBackground));
        if (QWindow* handle = notThisTooltip_->windowHandle(); handle && win->windowHandle()) {
            handle->setTransientParent(win->windowHandle());
        }
    }
    const QScreen* screen = win->screen() ? win->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    const QSize size(int(std::ceil(box.width())), int(std::ceil(box.height())));
    const QRect global(win->mapToGlobal(button.topLeft()), button.size());
    notThisTooltip_->showAt(notThisBubbleOrigin(global, size, visible), size);
}

} // namespace nerevo
