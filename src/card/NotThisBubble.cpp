/*
 * The view measures and draws the text, the window carries it, and notThisBubbleOrigin works out
 * where it goes. prepare has to run before showAt: it yields the box size and sets the scale from
 * which showAt takes the corner radius of the mask. Until then the view has no text size to centre
 * by.
 */
#include "card/NotThisBubble.h"

#include "card/ResultCardFonts.h"
#include "core/KeyNames.h"
#include "ui/PaperQtBridge.h"
#include "ui/SettingsTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;

NotThisBubbleView::NotThisBubbleView(QWidget* parent)
    : QWidget(parent)
    , text_(QStringLiteral("不是这只（%1）")
                .arg(QString::fromUtf8(KeyNames::key(KeyNames::Key::backspace).data())))
    , font_(ResultCardFonts::bubble(1)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSizeF NotThisBubbleView::prepare(double scale) {
    scale_ = scale;
    font_ = ResultCardFonts::bubble(scale);
    const QFontMetricsF metrics(font_);
    textSize_ = QSizeF(metrics.horizontalAdvance(text_), textLineHeight(metrics));
    update();
    // The added room is both sides together. Text of 120.3 by 16.2 at scale 1 gives 121 + 14 = 135
    // by 17 + 7 = 24.
    return {std::ceil(textSize_.width()) + 14 * scale, std::ceil(textSize_.height()) + 7 * scale};
}

void NotThisBubbleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double corner = T::cornerRadiusMedium * scale_;
    // Half a pixel in on each side, so the 1-wide outline falls on whole pixels: in a box 135 wide
    // it runs from 0.5 to 134.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(T::paperLineStrong().resolved(), 1));
    painter.setBrush(T::softFill().resolved());
    painter.drawRoundedRect(box, corner, corner);
    painter.setFont(font_);
    painter.setPen(T::textStrong().resolved());
    const QFontMetricsF metrics(font_);
    const double top = (height() - textSize_.height()) / 2;
    // drawText takes the baseline, so the ascent is added to the top of the centred line. The 7 ×
    // scale on the left is half of the width prepare added.
    painter.drawText(QPointF(7 * scale_, top + metrics.ascent()), text_);
}

// The window flags make this a top-level window although it has a parent; the parent still owns it
// and deletes it.
NotThisBubbleWindow::NotThisBubbleWindow(QWidget* card)
    : QWidget(card, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                        Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint)
    , view_(new NotThisBubbleView(this)) {
    setWindowTitle(QStringLiteral("禾鸢"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void NotThisBubbleWindow::showAt(QPoint topLeft, QSize box, bool translucent) {
    translucent_ = translucent;
    // The geometry goes first: the view's size and the mask below are both taken from rect().
    setGeometry(QRect(topLeft, box));
    view_->setGeometry(rect());
    if (translucent_) {
        clearMask();
    } else {
        // Without a compositing desktop a window has no see-through corners: it is cut to the
        // rounded box instead.
        QPainterPath shape;
        const double corner = T::cornerRadiusMedium * view_->scale();
        shape.addRoundedRect(QRectF(rect()), corner, corner);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    show();
    raise();
    // The fill depends on translucent_, which can change while the size stays the same, so a
    // repaint is asked for explicitly.
    update();
}

void NotThisBubbleWindow::paintEvent(QPaintEvent*) {
    if (!translucent_) {
        // What the rounded cut leaves of the corners takes the bubble's fill.
        QPainter painter(this);
        painter.fillRect(rect(), T::softFill().resolved());
    }
}

// Right and bottom limits use x + width and y + height, as QRect::right() and bottom() are one
// less. A button at x 900, 20 wide, has its middle at 910 and wants x 906; in an area from 0 to
// 1000 a box of 135 is held at 1000 - 4 - 135 = 861. The upper limit is applied last, so a box too
// large for the area keeps to the right and bottom and runs over on the left or top.
QPoint notThisBubbleOrigin(const QRect& button, QSize box, const QRect& visible) {
    const double middle = button.x() + button.width() / 2.0;
    double x = middle - 4;
    double y = button.y() + button.height() + 11;
    x = std::min(std::max(x, double(visible.left()) + 4),
                 double(visible.x() + visible.width()) - 4 - box.width());
    y = std::min(std::max(y, double(visible.top()) + 4),
                 double(visible.y() + visible.height()) - 4 - box.height());
    return {int(std::round(x)), int(std::round(y))};
}

} // namespace nerevo
