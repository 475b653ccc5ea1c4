#include "card/CardHeaderControls.h"

#include "ui/PaperQtBridge.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace nerevo {

namespace T = SettingsTheme;

namespace {} // namespace

PassthroughLabel::PassthroughLabel(const QString& text, const QFont& font,
                                   const DynamicColor& color, QWidget* parent)
    : PaperLabel(text, font, color, parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CardIconButton::CardIconButton(const UIIcons::Icon& icon, double side, double scale,
                               const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent)
    , image_(UIIconStroke::iconTemplateImage(icon, 16 * scale,
                                             UIIconStroke::iconTemplateImageDefaultLineWidth,
                                             mainScreenBackingScale()))
    , side_(side)
    , corner_(6 * scale) {
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(QSize(int(std::ceil(side)), int(std::ceil(side))));
    setTooltipText(tooltip);
}

void CardIconButton::setOn(bool on) {
    if (isOn_ != on) {
        isOn_ = on;
        refreshColors();
    }
}

void CardIconButton::setTooltipText(const QString& text) {
    setToolTip(text);
    setAccessibleName(text);
}

const DynamicColor& CardIconButton::fillColor() const {
    static const DynamicColor clear = T::dynamicColor(PaperColorPair{"", ""});
    return isOn_ || hovering_ ? T::primarySoft() : clear;
}

const DynamicColor& CardIconButton::tintColor() const {
    return isOn_ ? T::primary() : T::textSecondary();
}

QSize CardIconButton::sizeHint() const {
    return {int(std::ceil(side_)), int(std::ceil(side_))};
}

void CardIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor().resolved());
    painter.drawRoundedRect(QRectF(rect()), corner_, corner_);
    // Scaled down proportionally when the button is smaller than the image.
    const double side = std::min({image_.side(), double(width()), double(height())});
    image_.draw(&painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                tintColor().resolved());
}

void CardIconButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    refreshColors();
    QAbstractButton::enterEvent(event);
}

void CardIconButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    refreshColors();
    QAbstractButton::leaveEvent(event);
}

CardHeaderRow::CardHeaderRow(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

bool beginWindowDrag(QWidget* view, QMouseEvent* press, PaperWindowDrag& drag) {
    if (press->button() != Qt::LeftButton) {
        return false;
    }
    QWidget* window = view->window();
    window->activateWindow();
    drag.begin(window, press->globalPosition().toPoint());
    return true;
}

void CardHeaderRow::mousePressEvent(QMouseEvent* event) {
    if (!isDraggable || !beginWindowDrag(this, event, drag_)) {
        QWidget::mousePressEvent(event);
    }
}

void CardHeaderRow::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_.move(event->globalPosition().toPoint())) {
        QWidget::mouseMoveEvent(event);
    }
}

void CardHeaderRow::mouseReleaseEvent(QMouseEvent* event) {
    drag_.end();
    QWidget::mouseReleaseEvent(event);
}

} // namespace nerevo
