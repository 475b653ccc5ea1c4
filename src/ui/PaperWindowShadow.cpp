/*
 * Draws a window's shadow from a child that covers the whole window beneath its content, and adds
 * or removes the margin round that content as compositing starts and stops. follow() subscribes to
 * a state and passes its value to setComposited(), which works out the margins, the least size and
 * the geometry, and calls onChange last. An event filter on the window keeps the child at the
 * window's size.
 */
#include "ui/PaperWindowShadow.h"

#include "ui/PaperPanelWindow.h"
#include "ui/SettingsTheme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

PaperWindowShadow::PaperWindowShadow(QWidget& window, double corner)
    : QWidget(&window)
    , window_(window)
    , corner_(corner) {
    window.setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    T::applyElevation(&shadow_, 1);
    setGeometry(window.rect());
    lower();
    window.installEventFilter(this);
    // composited_ starts as false and setComposited(false) then returns early, so the window is
    // told its first state here.
    setWindowComposited(window, false);
}

PaperWindowShadow::~PaperWindowShadow() {
    follow(nullptr);
}

void PaperWindowShadow::follow(platform::CompositingState* state) {
    if (state_ && observer_ != 0) {
        state_->unobserve(observer_);
    }
    state_ = state;
    observer_ = 0;
    if (!state) {
        return;
    }
    QPointer<PaperWindowShadow> self(this);
    observer_ = state->observe([self](bool composited) {
        if (self) {
            self->setComposited(composited);
        }
    });
    setComposited(state->composited());
}

QRect PaperWindowShadow::contentRect() const {
    return window_.rect().marginsRemoved(margins_);
}

void PaperWindowShadow::setComposited(bool composited) {
    if (composited == composited_) {
        return;
    }
    const QRect content = window_.geometry().marginsRemoved(margins_);
    const QMargins before = margins_;
    composited_ = composited;
    if (composited) {
        const QMarginsF extent = shadow_.extent();
        margins_ = {int(std::ceil(extent.left())), int(std::ceil(extent.top())),
                    int(std::ceil(extent.right())), int(std::ceil(extent.bottom()))};
    } else {
        margins_ = {};
    }
    setWindowComposited(window_, composited);
    // The least size is the content's too: it grows and shrinks with the margins, first.
    const QSize grown(margins_.left() + margins_.right() - before.left() - before.right(),
                      margins_.top() + margins_.bottom() - before.top() - before.bottom());
    // A least size of 0 by 0 is left alone, as none was set. Otherwise 300 by 200 becomes 320 by
    // 220 when margins of 10 appear on each side, and goes back when they vanish. Done after
    // setGeometry(), this would let the old least size hold a shrinking window too large.
    if (!window_.minimumSize().isNull()) {
        window_.setMinimumSize((window_.minimumSize() + grown).expandedTo(QSize(0, 0)));
    }
    window_.setGeometry(content.marginsAdded(margins_));
    // A hidden window gets its resize event only when it is shown, so the child is placed here
    // without waiting for the event filter.
    applyToWindow();
    update();
    if (onChange) {
        const auto changed = onChange;
        changed();
    }
}

void PaperWindowShadow::applyToWindow() {
    setGeometry(window_.rect());
    lower();
    // Only a window that exists on the display has shadow margins to tell.
    if (window_.testAttribute(Qt::WA_WState_Created)) {
        setPanelShadowMargins(window_, margins_);
    }
}

bool PaperWindowShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        applyToWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void PaperWindowShadow::paintEvent(QPaintEvent*) {
    if (!composited_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(contentRect()), corner_, corner_);
    shadow_.paint(painter, shape);
}

} // namespace nerevo
