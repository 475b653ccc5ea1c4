/*
 * Implements a clickable piece of text and two variants, an on/off toggle and a link. Mouse, key
 * and focus events feed interaction_, which decides the ink that painting looks up. A left press,
 * an activating key or an accessibility press leads to performAction and then notifyTap, which
 * runs onTap before it emits triggered. Handlers may delete the control, so code that touches
 * members after them checks a QPointer first. Font and enabled changes arrive through changeEvent,
 * which keeps hitHeight_ and interaction_ in line with the widget.
 */
#include "ui/PaperTextControl.h"

#include "ui/PaperAccessibility.h"
#include "ui/PaperMainQueue.h"
#include "ui/PaperQtBridge.h"
#include "ui/base/PaperKeys.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

PaperTextControl::PaperTextControl(QWidget* parent)
    : QWidget(parent)
    , textColor_(T::paperAccent()) {
    installPaperAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A parent that was already disabled told only the base class.
    applyEnabledState();
}

void PaperTextControl::applyEnabledState() {
    // interaction_ holds its own enabled flag, and inkColor reads that one rather than
    // isEnabled(), so this must run on each enabled change before the repaint.
    interaction_.setEnabled(isEnabled());
    setCursor(showsPointingHandCursor() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PaperTextControl::setText(const QString& text) {
    text_ = text;
    // The size policy is fixed, so a layout takes the width from sizeHint, which depends on the
    // text. The colour and underline setters change no size and just repaint.
    updateGeometry();
    update();
    refreshAccessibility();
}

void PaperTextControl::setTextColor(const DynamicColor& color) {
    textColor_ = color;
    update();
}

void PaperTextControl::setUnderlined(bool underlined) {
    underlined_ = underlined;
    update();
}

void PaperTextControl::setAlignsTextToTrailing(bool trailing) {
    alignsTextToTrailing_ = trailing;
    update();
}

void PaperTextControl::setHovering(bool hovering) {
    interaction_.setHovering(hovering);
    update();
}

void PaperTextControl::setPressed(bool pressed) {
    interaction_.setPressed(pressed);
    update();
}

void PaperTextControl::setShowsKeyboardFocus(bool shows) {
    interaction_.setShowsKeyboardFocus(shows);
    update();
}

void PaperTextControl::setAccessibilityNameOverride(std::optional<QString> name) {
    nameOverride_ = std::move(name);
    refreshAccessibility();
}

const DynamicColor& PaperTextControl::hoverColor() const {
    return T::primaryHover();
}

const DynamicColor& PaperTextControl::pressedColor() const {
    return T::primaryPressed();
}

const DynamicColor& PaperTextControl::inkColor() const {
    switch (interaction_.ink()) {
    case ControlInteraction::Ink::disabled:
        return T::textMuted();
    case ControlInteraction::Ink::pressed:
        return pressedColor();
    case ControlInteraction::Ink::hovered:
        return hoverColor();
    case ControlInteraction::Ink::resting:
        break;
    }
    // The result refers to a member here, so it follows later setTextColor calls and must not
    // outlive the control.
    return textColor_;
}

const DynamicColor& PaperTextControl::lineColor() const {
    // While enabled, an underline colour of its own wins and the line ignores hover and press.
    // Without one, or when disabled, the line takes the text's ink.
    const DynamicColor* underline = isEnabled() ? underlineColor() : nullptr;
    return underline ? *underline : inkColor();
}

QString PaperTextControl::accessibilityName() const {
    // Only nullopt falls back to the text; an override that is an empty string is used as it is.
    return nameOverride_.value_or(text_);
}

void PaperTextControl::refreshAccessibility() {
    const std::optional<int> value = controlAccessibilityValue();
    // A control without a value reports an invalid QVariant, which is distinct from a value of 0.
    notifyAccessibilityChanged(this, value ? QVariant(*value) : QVariant());
}

void PaperTextControl::performAction() {
    if (isEnabled()) {
        notifyTap();
    }
}

void PaperTextControl::notifyTap() {
    QPointer<PaperTextControl> self(this);
    if (onTap) {
        // A copy: the handler may replace onTap while it runs.
        const std::function<void()> tap = onTap;
        tap();
    }
    // onTap may have deleted the control, and emitting from a dead object would be undefined
    // behaviour.
    if (self) {
        emit triggered();
    }
}

bool PaperTextControl::accessibilityPerformPress() {
    if (!isEnabled()) {
        return false;
    }
    performAction();
    // Returns a constant and reads no member, since the action may have deleted the control.
    return true;
}

QFont PaperTextControl::textFont() const {
    return hasOwnFont() ? font() : T::font(defaultSize);
}

bool PaperTextControl::hasOwnFont() const {
    // Qt sets this attribute for a font given to the widget itself, not for one inherited from a
    // parent. An inherited font therefore changes neither the text, which stays at defaultSize,
    // nor hitHeight_.
    return testAttribute(Qt::WA_SetFont);
}

QSizeF PaperTextControl::measuredText() const {
    const QFontMetricsF metrics(textFont());
    return {metrics.horizontalAdvance(text_), textLineHeight(metrics)};
}

void PaperTextControl::drawText(QPainter& painter, QPointF topLeft) const {
    const QFont font = textFont();
    painter.setFont(font);
    painter.setPen(inkColor().resolved());
    // QPainter places text by its baseline, so the ascent is added to get there from the top edge.
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + QFontMetricsF(font).ascent()), text_);
}

QSize PaperTextControl::sizeHint() const {
    // The text is rounded up before the gaps are added, so 30.2 counts as 31. A very short text
    // still gets a width of at least hitHeight_.
    const double width = std::max(hitHeight_, std::ceil(measuredText().width()) +
                                                  horizontalTextInset() + 2 * kFocusGap);
    return {int(std::ceil(width)), int(std::ceil(hitHeight_))};
}

void PaperTextControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QSizeF text = measuredText();
    // Trailing text wider than the control would start at a negative x; it is held at 0 so that
    // its beginning stays visible and its end is cut.
    const double x =
        alignsTextToTrailing_ ? std::max(width() - kFocusGap - text.width(), 0.0) : kFocusGap;
    const double top = (height() - text.height()) * 0.5;
    drawText(painter, QPointF(x, top));
    if (underlined_) {
        const double y = top + text.height() + 1;
        painter.setPen(QPen(lineColor().resolved(), 0.5));
        painter.drawLine(QPointF(x, y), QPointF(x + text.width(), y));
    }
    if (showsKeyboardFocus()) {
        T::drawFocusRing(painter, QRectF(rect()), 4);
    }
}

void PaperTextControl::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The action runs on mouse-down; a focus taken meanwhile came from the pointer.
    QPointer<PaperTextControl> self(this);
    focusingByMouse_ = true;
    // The pressed ink outlasts the action and is cleared by the release. If the handler deletes
    // the control, the flag below is left untouched.
    setPressed(true);
    performAction();
    if (self) {
        focusingByMouse_ = false;
    }
}

void PaperTextControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    setPressed(false);
}

void PaperTextControl::keyPressEvent(QKeyEvent* event) {
    const std::optional<std::uint32_t> key = virtualKeyCode(*event);
    if (!isEnabled() || !key || !PaperKey::activates(*key)) {
        QWidget::keyPressEvent(event);
        return;
    }
    QPointer<PaperTextControl> self(this);
    setPressed(true);
    performAction();
    if (self) {
        // The pressed ink is dropped in a later main-queue turn, not on key release. The control
        // may be deleted before that turn, so self is checked again inside.
        PaperMainQueue::shared().async([self] {
            if (self) {
                self->setPressed(false);
            }
        });
    }
}

void PaperTextControl::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void PaperTextControl::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void PaperTextControl::focusInEvent(QFocusEvent* event) {
    // A handler run by mousePressEvent may set the focus with a reason that does not mention the
    // mouse; the flag makes it count as pointer focus all the same.
    interaction_.focusIn(focusingByMouse_ ? FocusCause::pointer : focusCause(event->reason()));
    update();
    QWidget::focusInEvent(event);
}

void PaperTextControl::focusOutEvent(QFocusEvent* event) {
    interaction_.focusOut(focusCause(event->reason()));
    update();
    QWidget::focusOutEvent(event);
}

void PaperTextControl::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
        if (hasOwnFont()) {
            const double size = T::fontSize(font());
            // Keeps the first own size: after 13 and then 15, the base stays 13 while hitHeight_
            // follows 15.
            if (!baseFontPointSize_) {
                baseFontPointSize_ = size;
            }
            hitHeight_ = SettingsLayoutMetrics::textControlHitHeight(size);
        }
        updateGeometry();
        update();
        break;
    case QEvent::EnabledChange:
        applyEnabledState();
        refreshAccessibility();
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

PaperToggleButton::PaperToggleButton(double fontSize, QWidget* parent)
    : PaperTextControl(parent) {
    // Raises FontChange, through which changeEvent derives hitHeight_ from this size.
    setFont(T::font(fontSize));
    refreshAppearance();
}

void PaperToggleButton::setIsOn(bool on) {
    // Setting the state from code runs neither onTap nor triggered; those belong to performAction.
    isOn_ = on;
    refreshAppearance();
}

void PaperToggleButton::refreshAppearance() {
    setText(isOn_ ? QStringLiteral("开") : QStringLiteral("关"));
    setTextColor(isOn_ ? T::paperAccent() : T::textMuted());
    refreshAccessibility();
}

const DynamicColor* PaperToggleButton::underlineColor() const {
    return isOn_ ? &T::paperAccent() : &T::textMuted();
}

void PaperToggleButton::performAction() {
    if (!isEnabled()) {
        return;
    }
    // Handlers read the new state.
    isOn_ = !isOn_;
    refreshAppearance();
    // The refresh sends accessibility notifications, so the enabled state is read again. If the
    // control is disabled by then, the new state stays but handlers are not told.
    if (isEnabled()) {
        notifyTap();
    }
}

PaperLinkButton::PaperLinkButton(const QString& text, double size, QWidget* parent)
    : PaperTextControl(parent) {
    // Makes the font the control's own; otherwise textFont would fall back to defaultSize and the
    // size given here would have no effect.
    setFont(T::font(size));
    setTextColor(T::paperAccent());
    setText(text);
}

} // namespace nerevo
