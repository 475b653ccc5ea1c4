#include "ui/PaperHelpButton.h"

#include "ui/IconStroker.h"
#include "ui/PaperMainQueue.h"
#include "ui/PaperQtBridge.h"
#include "ui/SettingsTheme.h"
#include "ui/base/PaperLayouts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <chrono>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

namespace {

constexpr auto hoverDelay = std::chrono::milliseconds(350);
constexpr auto autoHideDelay = std::chrono::seconds(8);

} // namespace

PaperTooltipView::PaperTooltipView(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , textFont_(T::font(T::scaled(T::bodySize))) {
    const double s = T::uiScale();
    const double inset = 8 * s;
    textInset_ = QMarginsF(inset, inset, inset, inset);
    const QRectF measured = QFontMetricsF(textFont_).boundingRect(
        QRectF(0, 0, 320 * s, 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
    bubble_ = QSizeF(std::ceil(measured.width()) + 1 + inset * 2,
                     std::ceil(measured.height()) + 1 + inset * 2);
    T::applyElevation(&shadow_, 1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(QSizeF(bubble_).grownBy(QMarginsF(shadowMargins())).toSize());
}

QMargins PaperTooltipView::shadowMargins() const {
    const QMarginsF extent = shadow_.extent();
    return {int(std::ceil(extent.left())), int(std::ceil(extent.top())),
            int(std::ceil(extent.right())), int(std::ceil(extent.bottom()))};
}

void PaperTooltipView::moveBubbleTo(QPointF topLeft) {
    const QMargins margins = shadowMargins();
    move(int(roundHalfAway(topLeft.x())) - margins.left(),
         int(roundHalfAway(topLeft.y())) - margins.top());
}

QRect PaperTooltipView::bubbleGeometry() const {
    const QMargins margins = shadowMargins();
    return {geometry().topLeft() + QPoint(margins.left(), margins.top()), QSizeF(bubble_).toSize()};
}

void PaperTooltipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QMargins margins = shadowMargins();
    const QRectF bounds(QPointF(margins.left(), margins.top()), bubble_);
    QPainterPath shape;
    shape.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    shadow_.paint(painter, shape);
    painter.setPen(QPen(T::paperLineStrong().resolved(), 1));
    painter.setBrush(T::paperRaised().resolved());
    painter.drawPath(shape);
    painter.setFont(textFont_);
    painter.setPen(T::textBody().resolved());
    painter.drawText(
        bounds.adjusted(textInset_.left(), textInset_.top(), -textInset_.left(), -textInset_.top()),
        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
}

PaperHelpButton::PaperHelpButton(const QString& tipText, QWidget* parent)
    : QWidget(parent)
    , tipText_(tipText)
    , timerScheduler_(PaperMainQueue::sharedPointer()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PaperHelpButton::~PaperHelpButton() {
    hoverTimer_.cancel();
    hideTooltip();
}

void PaperHelpButton::setTimerScheduler(std::shared_ptr<platform::MainQueue> scheduler) {
    timerScheduler_ = scheduler ? std::move(scheduler) : PaperMainQueue::sharedPointer();
}

QSize PaperHelpButton::sizeHint() const {
    const int side = int(std::ceil(16 * T::uiScale()));
    return {side, side};
}

void PaperHelpButton::scheduleTooltip() {
    hoverTimer_.cancel();
    hoverTimer_ = timerScheduler_->after(hoverDelay, [self = QPointer<PaperHelpButton>(this)] {
        if (self) {
            self->showTooltip();
        }
    });
}

void PaperHelpButton::cancelTooltip() {
    hoverTimer_.cancel();
    hoverTimer_ = {};
    hideTooltip();
}

bool PaperTooltipView::dismissForEscape() {
    if (!onEscape) {
        return false;
    }
    const auto escape = onEscape;
    escape();
    return true;
}

void PaperHelpButton::showTooltip() {
    QWidget* content = window();
    if (content == this || !isVisible()) {
        return; // in no window
    }
    hideTooltip();
    auto* tip = new PaperTooltipView(tipText_, content);
    const QRect button(mapTo(content, QPoint(0, 0)), size());
    const QSizeF bubble = tip->bubbleSize();
    const UIRect frame =
        PaperLayouts::tooltipFrame(UIRect{double(button.x()), double(button.y()),
                                          double(button.width()), double(button.height())},
                                   UISize{bubble.width(), bubble.height()},
                                   UISize{double(content->width()), double(content->height())});
    tip->moveBubbleTo(QPointF(frame.x, frame.y));
    tip->onEscape = [self = QPointer<PaperHelpButton>(this)] {
        if (self) {
            self->hideTooltip();
        }
    };
    tip->show();
    tip->raise();
    tooltipView_ = tip;
    autoHideTimer_.cancel();
    autoHideTimer_ =
        timerScheduler_->after(autoHideDelay, [self = QPointer<PaperHelpButton>(this)] {
            if (self) {
                self->hideTooltip();
            }
        });
}

void PaperHelpButton::hideTooltip() {
    autoHideTimer_.cancel();
    autoHideTimer_ = {};
    if (tooltipView_) {
        // Later: this runs while the window hides or deletes its children, the tip among them.
        tooltipView_->hide();
        tooltipView_->deleteLater();
    }
    tooltipView_ = nullptr;
}

void PaperHelpButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double d = 16 * T::uiScale();
    const UIRect square = pixelAlignedSquare(UIRect{(width() - d) / 2, (height() - d) / 2, d, d},
                                             backingScale(painter));
    UIIcons::strokeIcon(UIIcons::circleHelp, &painter, T::textSecondary().resolved(), Qt::RoundCap,
                        UIIcons::circleHelp.viewBox,
                        QRectF(square.x, square.y, square.width, square.height), 1.5,
                        Qt::RoundJoin);
}

void PaperHelpButton::enterEvent(QEnterEvent* event) {
    scheduleTooltip();
    QWidget::enterEvent(event);
}

void PaperHelpButton::leaveEvent(QEvent* event) {
    cancelTooltip();
    QWidget::leaveEvent(event);
}

void PaperHelpButton::hideEvent(QHideEvent* event) {
    // Its window closed, or its row went away.
    hideTooltip();
    QWidget::hideEvent(event);
}

void PaperHelpButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        hideTooltip();
    }
    QWidget::changeEvent(event);
}

PaperDashedLeader::PaperDashedLeader(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaperDashedLeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double s = backingScale(painter);
    const double y = (std::floor(height() / 2.0 * s) + 0.5) / s;
    QPen pen(T::paperLineSoft().resolved(), 1 / s);
    pen.setCapStyle(Qt::FlatCap);
    // Dash lengths count in line widths: 1 pt is s of them.
    pen.setDashPattern({s, s});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
}

} // namespace nerevo
