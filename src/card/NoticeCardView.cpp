/*
 * The constructor builds the whole notice once: a paper surface filling the view, with a vertical
 * layout of title, message and a row of buttons, every distance multiplied by the scale and
 * rounded. Clicks reach fire and fireAlt, which call whatever the owner has put in onAction and
 * onAltAction. The message wraps, so the height depends on the width: give the view its width
 * first, then ask fittingHeight.
 */
#include "card/NoticeCardView.h"

#include "card/ResultCardFonts.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperQtBridge.h"
#include "ui/PaperRowView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

void applyCardPaperStyle(PaperSurfaceView* paper) {
    paper->setFill(T::paper());
    paper->setStroke(T::paperLine());
    paper->setBorderWidth(1);
    // roundedCardShape uses the same constant, so the surface's corners and a window cut to that
    // shape agree.
    paper->setCorner(cardCornerRadius);
}

FirstMouseButton::FirstMouseButton(const QString& title, double scale, QWidget* parent)
    : QPushButton(title, parent)
    , scale_(scale) {
    setFont(ResultCardFonts::noticeButton(scale));
    // Without a focus policy a click presses the button and leaves the keyboard focus where it
    // was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(int(std::round(32 * scale)));
}

QSize FirstMouseButton::sizeHint() const {
    // The text is centred, so 28 × scale leaves 14 × scale on each side. Text 52.4 wide at scale 1
    // gives 80.4, rounded up to 81 so that it is not cut.
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 28 * scale_)),
            int(std::round(32 * scale_))};
}

void FirstMouseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double corner = T::cornerRadiusMedium * scale_;
    // Pressed wins over hovering, as the pointer is normally over a button while it is pressed.
    const DynamicColor& fill =
        isDown() ? T::softFill() : (hovering_ ? T::hoverFill() : T::paperRaised());
    painter.setPen(QPen(T::fieldBorder().resolved(), 1));
    painter.setBrush(fill.resolved());
    painter.drawRoundedRect(box, corner, corner);
    painter.setFont(font());
    painter.setPen(T::textStrong().resolved());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void FirstMouseButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QPushButton::enterEvent(event);
}

void FirstMouseButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QPushButton::leaveEvent(event);
}

NoticeCardView::NoticeCardView(const QString& title, const QString& message,
                               const QString& actionTitle, double width, double scale,
                               const std::optional<QString>& altTitle, bool isError,
                               QWidget* parent)
    : QWidget(parent)
    , scale_(scale)
    , paper_(new PaperSurfaceView(this))
    , title_(new PaperLabel(title, ResultCardFonts::noticeTitle(scale),
                            isError ? T::danger() : T::textStrong()))
    , message_(new PaperWrappingLabel(message, ResultCardFonts::noticeMessage(scale),
                                      isError ? T::danger() : T::textSecondary(), 4))
    , actionButton_(new FirstMouseButton(actionTitle, scale)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The height of 100 is just a start; fittingHeight tells the one needed at this width.
    resize(int(std::round(width)), 100);
    message_->setTruncatesTail(true);
    // Installed on the paper, so the labels and buttons, made without a parent, become the paper's
    // children as they are added and are deleted with it.
    auto* stack = new QVBoxLayout(paper_);
    const int inset = int(std::round(16 * scale));
    stack->setContentsMargins(inset, inset, inset, inset);
    stack->setSpacing(int(std::round(6 * scale)));
    stack->addWidget(title_);
    stack->addWidget(message_);
    stack->addSpacing(int(std::round(8 * scale)));
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(int(std::round(8 * scale)));
    buttons->addWidget(actionButton_);
    connect(actionButton_, &QPushButton::clicked, this, &NoticeCardView::fire);
    if (altTitle) {
        altButton_ = new FirstMouseButton(*altTitle, scale);
        buttons->addWidget(altButton_);
        connect(altButton_, &QPushButton::clicked, this, &NoticeCardView::fireAlt);
    }
    // Takes the spare width, which keeps the buttons at their own width on the left.
    buttons->addStretch(1);
    stack->addLayout(buttons);
    // Takes the spare height when the view is taller than its content, so the rows stay together
    // at the top.
    stack->addStretch(1);
    applyCardPaperStyle(paper_);
}

void NoticeCardView::fire() {
    if (onAction) {
        // Called through a copy: the action may clear or replace onAction, which would destroy the
        // function while it runs. fireAlt does the same.
        const auto action = onAction;
        action();
    }
}

void NoticeCardView::fireAlt() {
    if (onAltAction) {
        const auto action = onAltAction;
        action();
    }
}

double NoticeCardView::fittingHeight() const {
    // The cast relies on the constructor having given the paper a QVBoxLayout. The view's own
    // width can be used because the paper fills it.
    const auto* stack = static_cast<QVBoxLayout*>(paper_->layout());
    return stack->totalHeightForWidth(width());
}

void NoticeCardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The view itself has no layout, so the paper has to follow its size by hand.
    paper_->setGeometry(rect());
}

} // namespace nerevo
