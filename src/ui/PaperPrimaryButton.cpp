/*
 * Paints an accent button and a rounded card by hand with QPainter, resolving theme colours at
 * each paint. The button's handlers feed hover, press, focus and enabled changes into one
 * ControlInteraction, whose state picks the fill and decides whether the focus ring shows.
 * updateRing places, shows or hides that ring, a sibling widget, so handlers that change focus,
 * visibility, position or parent call it. The card watches its children's geometry and switches a
 * graphics effect on or off; while it is on, the effect paints the border instead of paintEvent.
 */
#include "ui/PaperPrimaryButton.h"

#include "ui/PaperQtBridge.h"

#include <QChildEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

namespace {

// Room the ring takes outside the button.
constexpr int ringOutset = 3;

// The primary button's focus ring, 3 pt outside its fill.
class FocusRingOverlay final : public QWidget {
public:
    FocusRingOverlay(QWidget* parent, const PaperPrimaryButton* button)
        : QWidget(parent)
        , button_(button) {
        // The overlay covers the button and a 3-wide rim around it, so clicks have to fall through
        // to what lies below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The outset is added to the radius so that the two curves stay concentric: a button
        // radius of 9 gives 12 here. The radius is read at each paint, not stored.
        T::drawFocusRing(painter, QRectF(rect()), button_->cornerRadius() + ringOutset);
    }

private:
    // Not owned. The button's destructor deletes the overlay, so this pointer does not outlive its
    // target.
    const PaperPrimaryButton* button_;
};

} // namespace

PaperPrimaryButton::PaperPrimaryButton(QWidget* parent)
    : QPushButton(parent) {
    setFlat(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A parent that was already disabled told only the base class.
    applyEnabledState();
}

// The fill reads interaction_ while titleInk reads isEnabled(), so the two must be brought in line
// whenever the enabled state changes.
void PaperPrimaryButton::applyEnabledState() {
    interaction_.setEnabled(isEnabled());
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The ring is a child of the button's parent, not of the button, and would stay behind without
// this. If the parent has already deleted it, the QPointer is null and the delete does nothing.
PaperPrimaryButton::~PaperPrimaryButton() {
    delete ring_.data();
}

void PaperPrimaryButton::setHovering(bool hovering) {
    interaction_.setHovering(hovering);
    update();
}

void PaperPrimaryButton::setPressedState(bool pressed) {
    interaction_.setPressed(pressed);
    update();
}

void PaperPrimaryButton::setShowsKeyboardFocus(bool shows) {
    interaction_.setShowsKeyboardFocus(shows);
    updateRing();
    update();
}

// Works on a copy: rawTitle_ keeps the caller's colour, and the ink is resolved afresh on each
// call.
std::optional<PaperAttributedTitle> PaperPrimaryButton::attributedTitle() const {
    if (!rawTitle_) {
        return std::nullopt;
    }
    PaperAttributedTitle inked = *rawTitle_;
    inked.color = titleInk().resolved();
    return inked;
}

void PaperPrimaryButton::setAttributedTitle(const PaperAttributedTitle& title) {
    rawTitle_ = title;
    setFont(title.font);
    setText(title.text);
    // The size hint is measured from the font and text just set, so layouts have to ask for it
    // again.
    updateGeometry();
    update();
}

const DynamicColor& PaperPrimaryButton::titleInk() const {
    return isEnabled() ? T::onAccent() : T::textMuted();
}

// One ink is chosen at a time by interaction_; resting leaves the switch and takes the plain
// primary colour.
const DynamicColor& PaperPrimaryButton::fillColor() const {
    switch (interaction_.ink()) {
    case ControlInteraction::Ink::disabled:
        return T::softFill();
    case ControlInteraction::Ink::pressed:
        return T::primaryPressed();
    case ControlInteraction::Ink::hovered:
        return T::primaryHover();
    case ControlInteraction::Ink::resting:
        break;
    }
    return T::primary();
}

// Text size and total are each rounded up so no glyph is cut. With the default insets, a title
// 61.2 wide and 16.5 high gives 62 + 40 = 102 by 17 + 14 = 31.
QSize PaperPrimaryButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double width = std::ceil(metrics.horizontalAdvance(text()));
    const double height = std::ceil(textLineHeight(metrics));
    return {int(std::ceil(width + insets_.left() + insets_.right())),
            int(std::ceil(height + insets_.top() + insets_.bottom()))};
}

// The base class is not called, so the platform style draws nothing: no bevel, no focus frame, no
// mnemonic handling. The font and text are those setAttributedTitle passed to the base class.
void PaperPrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor().resolved());
    painter.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.setFont(font());
    painter.setPen(titleInk().resolved());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

void PaperPrimaryButton::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QPushButton::enterEvent(event);
}

void PaperPrimaryButton::leaveEvent(QEvent* event) {
    setHovering(false);
    QPushButton::leaveEvent(event);
}

void PaperPrimaryButton::mousePressEvent(QMouseEvent* event) {
    // Other buttons and a disabled button get the base behaviour only, without taking focus here
    // or showing the pressed fill.
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    // A click focuses without a ring.
    setFocus(Qt::MouseFocusReason);
    setPressedState(true);
    QPushButton::mousePressEvent(event);
}

void PaperPrimaryButton::mouseReleaseEvent(QMouseEvent* event) {
    // The base call emits clicked, and a slot may delete this button, for instance by closing its
    // dialog. The QPointer turns null then, and the members are left alone.
    QPointer<PaperPrimaryButton> self(this);
    // Sends the action when released inside.
    QPushButton::mouseReleaseEvent(event);
    if (self && event->button() == Qt::LeftButton) {
        setPressedState(false);
    }
}

void PaperPrimaryButton::focusInEvent(QFocusEvent* event) {
    // The cause goes in first, because updateRing reads the showsKeyboardFocus flag that
    // interaction_ derives from it.
    interaction_.focusIn(focusCause(event->reason()));
    updateRing();
    update();
    QPushButton::focusInEvent(event);
}

void PaperPrimaryButton::focusOutEvent(QFocusEvent* event) {
    interaction_.focusOut(focusCause(event->reason()));
    updateRing();
    update();
    QPushButton::focusOutEvent(event);
}

void PaperPrimaryButton::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::EnabledChange:
        // Shown by its fill and ink, never faded.
        applyEnabledState();
        updateRing();
        update();
        break;
    case QEvent::ParentChange:
        // The ring still sits in the old parent. Deleting it clears the QPointer, so updateRing
        // builds a new one in the new parent if it should show.
        delete ring_.data();
        updateRing();
        break;
    default:
        break;
    }
    QPushButton::changeEvent(event);
}

void PaperPrimaryButton::moveEvent(QMoveEvent* event) {
    updateRing();
    QPushButton::moveEvent(event);
}

void PaperPrimaryButton::resizeEvent(QResizeEvent* event) {
    updateRing();
    QPushButton::resizeEvent(event);
}

void PaperPrimaryButton::showEvent(QShowEvent* event) {
    updateRing();
    QPushButton::showEvent(event);
}

void PaperPrimaryButton::hideEvent(QHideEvent* event) {
    updateRing();
    QPushButton::hideEvent(event);
}

// Makes the ring match the current state and can be called at any time. The overlay is created on
// first need and afterwards only hidden, so a button that is never focused by keyboard costs no
// extra widget.
void PaperPrimaryButton::updateRing() {
    const bool shown = showsKeyboardFocus() && isVisible() && parentWidget();
    if (!shown) {
        if (ring_) {
            ring_->hide();
        }
        return;
    }
    if (!ring_) {
        ring_ = new FocusRingOverlay(parentWidget(), this);
    }
    // Both widgets share a parent, so geometry() is already in the ring's coordinates: a button at
    // (10, 10) sized 100 by 30 gets a ring at (7, 7) sized 106 by 36.
    ring_->setGeometry(
        geometry().marginsAdded(QMargins(ringOutset, ringOutset, ringOutset, ringOutset)));
    ring_->show();
    // Siblings added or raised since the last call would otherwise cover the ring.
    ring_->raise();
    ring_->update();
}

namespace {

// Draws a surface with its children clipped to its rounded shape, then its border.
class RoundedSurfaceEffect final : public QGraphicsEffect {
public:
    explicit RoundedSurfaceEffect(PaperSurfaceView& surface)
        : QGraphicsEffect(&surface)
        , surface_(surface) {}

protected:
    // The source pixmap holds the surface's fill and its children together, which is why the clip
    // can cut the children too.
    void draw(QPainter* painter) override {
        QPoint offset;
        QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (content.isNull()) {
            return;
        }
        if (const double corner = surface_.corner(); corner > 0) {
            const QRectF bounds(surface_.rect());
            // The bounds minus the rounded shape leave four corner slivers. Only they are erased,
            // and antialiasing makes their edge soft.
            QPainterPath outside;
            outside.addRect(bounds);
            QPainterPath inside;
            inside.addRoundedRect(bounds, corner, corner);
            QPainter clip(&content);
            clip.setRenderHint(QPainter::Antialiasing);
            clip.setCompositionMode(QPainter::CompositionMode_Clear);
            // The pixmap's origin lies at offset in the surface's coordinates, so the path is
            // shifted back by it.
            clip.translate(-offset);
            // Clear mode removes what it covers; the black has no effect on the result.
            clip.fillPath(outside.subtracted(inside), Qt::black);
        }
        painter->drawPixmap(offset, content);
        surface_.paintBorder(*painter);
    }

private:
    PaperSurfaceView& surface_;
};

} // namespace

PaperSurfaceView::PaperSurfaceView(QWidget* parent)
    : QWidget(parent)
    , fill_(clear())
    , stroke_(clear()) {
    setAttribute(Qt::WA_TranslucentBackground);
}

// Built once and returned by reference, so callers may hold on to it.
const DynamicColor& PaperSurfaceView::clear() {
    static const DynamicColor none = SettingsTheme::dynamicColor(PaperColorPair{"", ""});
    return none;
}

void PaperSurfaceView::setFill(const DynamicColor& fill) {
    fill_ = fill;
    update();
}

void PaperSurfaceView::setStroke(const DynamicColor& stroke) {
    stroke_ = stroke;
    update();
}

void PaperSurfaceView::setBorderWidth(double width) {
    borderWidth_ = width;
    // Width and corner decide which children count as touching the edge, so the effect is checked
    // again; fill and stroke do not matter for that.
    updateEffect();
    update();
}

void PaperSurfaceView::setCorner(double corner) {
    corner_ = corner;
    updateEffect();
    update();
}

// Tests the bounding boxes of the direct, unhidden child widgets, not what they paint.
// QRect::right() is the last column inside, hence >=: with width 200 and corner 10, a child whose
// last column is 189 stays clear and 190 reaches in.
bool PaperSurfaceView::contentReachesTheEdge() const {
    // Where the rounded clip bites (a corner's square) and where the border lies (a band along
    // every edge).
    const int corner = int(std::ceil(corner_));
    const int band = int(std::ceil(borderWidth_));
    if (corner <= 0 && band <= 0) {
        return false;
    }
    const int w = width();
    const int h = height();
    for (const QObject* object : children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden()) {
            continue;
        }
        // Parts of a child beyond the surface are not visible and do not count.
        const QRect g = child->geometry().intersected(rect());
        if (g.isEmpty()) {
            continue;
        }
        const bool left = g.left() < corner, right = g.right() >= w - corner;
        const bool top = g.top() < corner, bottom = g.bottom() >= h - corner;
        // A corner square needs both a side and a top or bottom; a child halfway down the left
        // edge meets the border band at most.
        if ((left || right) && (top || bottom)) {
            return true;
        }
        if (g.left() < band || g.top() < band || g.right() >= w - band || g.bottom() >= h - band) {
            return true;
        }
    }
    return false;
}

void PaperSurfaceView::updateEffect() {
    const bool needed = contentReachesTheEdge();
    // Acts only when the need flips, so geometry events do not rebuild the effect.
    // setGraphicsEffect owns the effect and deletes the one it replaces.
    if (needed != (graphicsEffect() != nullptr)) {
        setGraphicsEffect(needed ? new RoundedSurfaceEffect(*this) : nullptr);
    }
}

bool PaperSurfaceView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        // Child widgets only: the effect is a child object too.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
            if (event->type() == QEvent::ChildAdded) {
                // A child's later moves and visibility changes reach the surface only through this
                // filter.
                child->installEventFilter(this);
            }
            updateEffect();
        }
        break;
    case QEvent::Resize:
        updateEffect();
        break;
    default:
        break;
    }
    return handled;
}

bool PaperSurfaceView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The filter is not removed when a child leaves, so one that now lives elsewhere is
        // ignored here.
        if (watched->parent() == this) {
            updateEffect();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PaperSurfaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_.resolved());
    painter.drawRoundedRect(QRectF(rect()), corner_, corner_);
    if (!graphicsEffect()) {
        // Nothing lies over the border: it is drawn with the fill.
        paintBorder(painter);
    }
}

// A pen is centred on its path, so the path is inset by half the width. With width 2 and corner 10
// it runs 1 inside at radius 9, and the stroke's outer edge meets the bounds at radius 10.
void PaperSurfaceView::paintBorder(QPainter& painter) const {
    if (borderWidth_ <= 0) {
        return;
    }
    // The border lies inside the bounds, as a layer's does.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = borderWidth_ / 2;
    // A square card would otherwise get a negative radius: corner 0 and width 2 give -1, held at
    // 0.
    const double radius = std::max(corner_ - half, 0.0);
    painter.setPen(QPen(stroke_.resolved(), borderWidth_));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius, radius);
    painter.restore();
}

} // namespace nerevo
