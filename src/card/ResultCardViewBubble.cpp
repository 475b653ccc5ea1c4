// The not-this bubble: the tooltip beside a row's not-this button, shown after a short delay.

#include "card/NotThisBubble.h"
#include "card/ResultCardViewInternal.h"
#include "card/ResultRowView.h"
#include "ui/PaperMainQueue.h"
#include "ui/PaperPanelWindow.h"

#include <QApplication>
#include <QScreen>
#include <cmath>

namespace nerevo {

using namespace card_view;

// --- The not-this bubble -----------------------------------------------------------------

void ResultCardView::setNotThisBubble(ResultRowView* row, bool visible) {
    notThisBubbleWork_.cancel();
    notThisBubbleWork_ = {};
    if (!visible) {
        if (notThisTooltip_) {
            notThisTooltip_->view()->hide();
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

NotThisBubbleWindow* ResultCardView::notThisTooltip() const {
    return notThisTooltip_;
}

bool ResultCardView::isNotThisBubbleShown() const {
    return notThisTooltip_ && notThisTooltip_->isVisible() && !notThisTooltip_->view()->isHidden();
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
    // Made once, as a window of this card, and shown only once it is in its place: never a
    // window of its own at the screen's corner.
    if (!notThisTooltip_) {
        notThisTooltip_ = new NotThisBubbleWindow(this);
    }
    NotThisBubbleView* bubble = notThisTooltip_->view();
    bubble->show();
    const QSizeF box = bubble->prepare(scale_);
    const QScreen* screen = win->screen() ? win->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    const QSize size(int(std::ceil(box.width())), int(std::ceil(box.height())));
    const QRect global(win->mapToGlobal(button.topLeft()), button.size());
    notThisTooltip_->showAt(notThisBubbleOrigin(global, size, visible), size,
                            windowIsComposited(*win));
}

} // namespace nerevo
