#include "ui/PaperNumberSlider.h"

#include "ui/PaperAccessibility.h"
#include "ui/PaperQtBridge.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;
namespace M = SettingsLayoutMetrics::NumberSlider;

namespace {

// The filled part and the knob.
const DynamicColor& fillColor(ControlInteraction::Ink ink) {
    switch (ink) {
    case ControlInteraction::Ink::disabled:
        return T::textMuted();
    case ControlInteraction::Ink::pressed: // dragging
    case ControlInteraction::Ink::hovered:
        return T::primaryHover();
    case ControlInteraction::Ink::resting:
        break;
    }
    return T::paperAccent();
}

} // namespace

PaperNumberSlider::PaperNumberSlider(double minimum, double maximum, double step, int decimals,
                                     double value, double scale, QWidget* parent)
    : QWidget(parent)
    , model_(minimum, maximum, step, decimals, value)
    , scale_(std::max(scale, 0.5)) {
    installPaperAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::SizeHorCursor);
    // Keeps its natural width unless squeezed.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // A parent that was already disabled told only the base class.
    interaction_.setEnabled(isEnabled());
    refreshAccessibility(false);
}

void PaperNumberSlider::setValue(double value, bool commit) {
    if (!model_.setValue(value)) {
        return;
    }
    update();
    refreshAccessibility(true);
    QPointer<PaperNumberSlider> self(this);
    const double current = model_.value();
    if (onPreview) {
        const std::function<void(double)> preview = onPreview;
        preview(current);
    }
    if (commit && self && onValueChanged) {
        const std::function<void(double)> changed = onValueChanged;
        changed(current);
    }
}

QString PaperNumberSlider::textFor(double value) const {
    if (textForValue) {
        return textForValue(value);
    }
    return QString::fromStdString(model_.fixedText(value));
}

QString PaperNumberSlider::valueText() const {
    return textFor(model_.value());
}

double PaperNumberSlider::valueTextWidth(double value, const QFont& font) const {
    return QFontMetricsF(font).horizontalAdvance(textFor(value));
}

double PaperNumberSlider::maxValueTextWidth(const QFont& font,
                                            std::span<const double> excluding) const {
    double widest = 0;
    for (double candidate : model_.readoutCandidates(excluding)) {
        widest = std::max(widest, valueTextWidth(candidate, font));
    }
    return widest;
}

void PaperNumberSlider::setScale(double scale) {
    scale_ = std::max(scale, 0.5);
    updateGeometry();
    update();
}

void PaperNumberSlider::refreshAccessibility(bool notify) {
    if (notify) {
        notifyAccessibilityChanged(this, model_.value());
    }
}

bool PaperNumberSlider::accessibilityPerformIncrement() {
    if (!isEnabled()) {
        return false;
    }
    setValue(model_.value() + model_.step(), true);
    return true;
}

bool PaperNumberSlider::accessibilityPerformDecrement() {
    if (!isEnabled()) {
        return false;
    }
    setValue(model_.value() - model_.step(), true);
    return true;
}

QSize PaperNumberSlider::sizeHint() const {
    const UISize size = M::naturalSize(scale_);
    return {int(std::ceil(size.width)), int(std::ceil(size.height))};
}

void PaperNumberSlider::updateValue(double x) {
    if (const std::optional<double> value = model_.valueAt(x, width(), scale_)) {
        setValue(*value, false);
    }
}

void PaperNumberSlider::endGesture() {
    if (!interaction_.isPressed()) {
        return;
    }
    interaction_.setPressed(false);
    update();
    if (model_.endGesture() && onValueChanged) {
        const std::function<void(double)> changed = onValueChanged;
        changed(model_.value());
    }
}

void PaperNumberSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double s = scale_;
    const double k = M::knobDiameter(s);
    const double r = k / 2;
    const double t = M::trackThickness(s);
    const double m = height() / 2.0;
    const double e = std::max(width() - r, r);
    const double length = std::max(e - r, 0.0);

    painter.setBrush(T::fieldBorder().resolved());
    painter.drawRoundedRect(QRectF(r, m - t / 2, length, t), t / 2, t / 2);

    const double c = model_.knobCentre(width(), s);
    const QColor stateColor = fillColor(interaction_.ink()).resolved();
    if (c > r) {
        painter.setBrush(stateColor);
        painter.drawRoundedRect(QRectF(r, m - t / 2, c - r, t), t / 2, t / 2);
    }
    // The halo in the window's paper cuts the track around the knob.
    const double halo = k + 4;
    painter.setBrush(T::paper().resolved());
    painter.drawEllipse(QRectF(c - halo / 2, m - halo / 2, halo, halo));
    painter.setBrush(stateColor);
    painter.drawEllipse(QRectF(c - r, m - r, k, k));
    if (showsKeyboardFocus()) {
        T::drawFocusRing(painter, QRectF(rect()), 4);
    }
}

void PaperNumberSlider::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A click focuses without a ring.
    setFocus(Qt::MouseFocusReason);
    interaction_.setPressed(true);
    update();
    model_.beginGesture();
    updateValue(event->position().x());
}

void PaperNumberSlider::mouseMoveEvent(QMouseEvent* event) {
    if (isEnabled() && isPressed()) {
        updateValue(event->position().x());
    }
}

void PaperNumberSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    endGesture();
}

void PaperNumberSlider::keyPressEvent(QKeyEvent* event) {
    // A disabled slider swallows every key.
    if (!isEnabled()) {
        return;
    }
    const std::optional<std::uint32_t> key = virtualKeyCode(*event);
    const std::optional<double> target = key ? model_.valueForKey(*key) : std::nullopt;
    if (!target) {
        QWidget::keyPressEvent(event);
        return;
    }
    setValue(*target, true);
}

void PaperNumberSlider::enterEvent(QEnterEvent* event) {
    interaction_.setHovering(true);
    update();
    QWidget::enterEvent(event);
}

void PaperNumberSlider::leaveEvent(QEvent* event) {
    interaction_.setHovering(false);
    update();
    QWidget::leaveEvent(event);
}

void PaperNumberSlider::focusInEvent(QFocusEvent* event) {
    interaction_.focusIn(focusCause(event->reason()));
    update();
    QWidget::focusInEvent(event);
}

void PaperNumberSlider::focusOutEvent(QFocusEvent* event) {
    interaction_.focusOut(focusCause(event->reason()));
    update();
    QWidget::focusOutEvent(event);
}

void PaperNumberSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Shown recoloured, never faded; a drag in progress ends without a commit.
        interaction_.setEnabled(isEnabled());
        notifyAccessibilityChanged(this);
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace nerevo
