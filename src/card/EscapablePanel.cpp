/*
 * Frames are given for the content and turned into window geometry by adding margins_, so margins_
 * must be settled before any geometry is worked out from it. setContentFrame records the wanted
 * window geometry, then sets it at once or animates towards it; size changes come back through
 * resizeEvent into layoutContent, which fits the content, the mask and the shadow hints to the new
 * size. An event filter on the native window watches where it really lands, and
 * keepRequestedPosition corrects a wrong position once per request. The free functions hold the
 * steps a panel shares with other card windows.
 */
#include "card/EscapablePanel.h"

#include "card/NoticeCardView.h"
#include "ui/PaperPanelWindow.h"
#include "ui/SettingsTheme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRegion>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

namespace {

constexpr Qt::WindowFlags kPanelFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

} // namespace

QPainterPath roundedCardShape(const QRect& rect) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), cardCornerRadius, cardCornerRadius);
    return shape;
}

// overrideWindowFlags only records the flags in the widget and tells the window system nothing, so
// the native window, if there is one yet, is given them separately.
void replaceWindowFlags(QWidget& window, Qt::WindowFlags flags, bool keptByUser) {
    window.overrideWindowFlags(flags);
    if (QWindow* handle = window.windowHandle()) {
        handle->setFlags(flags);
    }
    applyFloatingPanelHints(window, keptByUser);
}

// Rounded up, not to nearest: an extent of 23.2 gives a margin of 24, so the window's edge does
// not clip the last part of the shadow.
QMargins cardShadowMargins(const LayerShadow& shadow) {
    const QMarginsF extent = shadow.extent();
    return {int(std::ceil(extent.left())), int(std::ceil(extent.top())),
            int(std::ceil(extent.right())), int(std::ceil(extent.bottom()))};
}

EscapablePanel::EscapablePanel(bool compositing, QWidget* parent)
    : QWidget(parent, kPanelFlags | Qt::WindowDoesNotAcceptFocus)
    , compositing_(compositing) {
    // Never shown on a frame, but window lists and pagers read it.
    setWindowTitle(QStringLiteral("禾鸢"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Chosen when the window is made, never after: with an alpha channel either way.
    setAttribute(Qt::WA_TranslucentBackground);
    // The shadow comes first, since the margins are measured from its extent.
    T::applyElevation(&shadow_, 2);
    margins_ = compositing_ ? cardShadowMargins(shadow_) : QMargins();
    setWindowComposited(*this, compositing_);
    applyFloatingPanelHints(*this);
    if (QWindow* handle = windowHandle()) {
        handle->installEventFilter(this);
    }
}

// The filter only watches: it hands the event on to the base class whatever it did itself.
bool EscapablePanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose) &&
        watched == windowHandle()) {
        keepRequestedPosition();
    }
    return QWidget::eventFilter(watched, event);
}

EscapablePanel::~EscapablePanel() = default;

void EscapablePanel::keepRequestedPosition() {
    // Right after it is mapped, Qt can take a frameless window's position from the window
    // manager's report of where it reparented it (openbox: its frame's corner, 0,0), while the
    // window stays where it was put; every point mapped to or from the screen is then off. The
    // position asked for is asserted once more.
    QWindow* handle = windowHandle();
    // Nothing is done before a first request, after this request's one correction, or while an
    // animation runs, whose passing positions differ from the target by design.
    if (!requested_ || reasserted_ ||
        (animation_ && animation_->state() == QAbstractAnimation::Running) || !handle ||
        handle->position() == requested_->topLeft()) {
        return;
    }
    // Set before the call is queued, so that more events arriving meanwhile do not queue a second
    // one. It also ends the exchange with a window manager that insists on another position.
    reasserted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // This runs later from the event loop, so the handle and the request are looked at
            // again; a newer request is then the one applied. With the panel as context, the call
            // is dropped if the panel is gone.
            if (QWindow* window = windowHandle(); window && requested_) {
                window->setPosition(requested_->topLeft());
                move(requested_->topLeft());
            }
        },
        Qt::QueuedConnection);
}

void EscapablePanel::setCompositing(bool compositing) {
    if (compositing == compositing_) {
        return;
    }
    // Read while margins_ still has the old values. With the window at x 76 and a left margin of
    // 24 the content is at 100; read after the margins drop to 0, it would come out at 76 and the
    // card would jump.
    const QRect content = contentFrame();
    compositing_ = compositing;
    margins_ = compositing_ ? cardShadowMargins(shadow_) : QMargins();
    setWindowComposited(*this, compositing_);
    setContentFrame(content);
    layoutContent();
    update();
}

void EscapablePanel::setAcceptsKey(bool accepts) {
    if (accepts == acceptsKey_) {
        return;
    }
    acceptsKey_ = accepts;
    applyWindowFlags();
}

void EscapablePanel::applyWindowFlags() {
    const Qt::WindowFlags flags =
        acceptsKey_ ? kPanelFlags : kPanelFlags | Qt::WindowDoesNotAcceptFocus;
    // Kept opposite to acceptsKey_, so that showing the panel activates it just when it may have
    // the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating, !acceptsKey_);
    replaceWindowFlags(*this, flags, false);
}

void replaceContentView(QWidget& panel, QPointer<QWidget>& content, QWidget* view) {
    // Passing the current view again must not delete it. The old one goes by deleteLater, so a
    // replacement started from one of its own handlers lets that handler finish first.
    if (content && content != view) {
        content->hide();
        content->setParent(nullptr);
        content->deleteLater();
    }
    content = view;
    if (view) {
        view->setParent(&panel);
        // setParent hides a widget, so it has to be shown again.
        view->show();
    }
}

void EscapablePanel::setContentView(QWidget* view) {
    replaceContentView(*this, content_, view);
    if (view) {
        layoutContent();
    }
}

QRect EscapablePanel::contentFrame() const {
    return geometry().marginsRemoved(margins_);
}

void EscapablePanel::setContentFrame(const QRect& frame, bool animated) {
    const QRect target = frame.marginsAdded(margins_);
    requested_ = target;
    // A new request earns a new correction, even for the same frame.
    reasserted_ = false;
    if (animation_) {
        // Stopping leaves the window where the animation had got to, and a new animation starts
        // from there.
        animation_->stop();
    }
    const double seconds = animated ? T::motionDuration(T::durationStandard) : 0;
    if (seconds <= 0 || !isVisible()) {
        setGeometry(target);
        // A hidden window hears of its new size only when it is shown.
        layoutContent();
        return;
    }
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    // Seconds to whole milliseconds: 0.25 becomes 250.
    animation->setDuration(int(std::round(seconds * 1000)));
    animation->setEasingCurve(T::timingFunction(T::Easing::sameState));
    animation->setStartValue(geometry());
    animation->setEndValue(target);
    animation_ = animation;
    // The animation deletes itself when it ends or is stopped; animation_ is a QPointer and turns
    // null then, so the tests on it stay valid.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void EscapablePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect content = rect().marginsRemoved(margins_);
    if (compositing_) {
        painter.setRenderHint(QPainter::Antialiasing);
        shadow_.paint(painter, roundedCardShape(content));
    } else {
        // What the rounded cut leaves of the corners takes the card's paper.
        painter.fillRect(rect(), T::paper().resolved());
    }
}

void EscapablePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

void EscapablePanel::layoutContent() {
    const QRect content = rect().marginsRemoved(margins_);
    if (content_) {
        content_->setGeometry(content);
    }
    if (compositing_) {
        clearMask();
    } else {
        // A mask has no partly covered pixels, so the curve is reduced to a polygon with
        // whole-number points.
        setMask(QRegion(roundedCardShape(content).toFillPolygon().toPolygon()));
    }
    setPanelShadowMargins(*this, margins_);
}

void EscapablePanel::keyPressEvent(QKeyEvent* event) {
    // Calling an empty std::function throws, hence the first test. A key the handler declines gets
    // Qt's default handling.
    if (onKeyDown && onKeyDown(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace nerevo
