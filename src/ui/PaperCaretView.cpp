#include "ui/PaperCaretView.h"

#include "ui/IconStroker.h"
#include "ui/PaperQtBridge.h"
#include "ui/SettingsTheme.h"

#include <QPainter>
#include <cmath>

namespace nerevo {

PaperCaretView::PaperCaretView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void PaperCaretView::setPointsUp(bool pointsUp) {
    pointsUp_ = pointsUp;
    update();
}

QSize PaperCaretView::sizeHint() const {
    const int side = static_cast<int>(std::ceil(16 * SettingsTheme::uiScale()));
    return {side, side};
}

void PaperCaretView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const UIRect square =
        pixelAlignedSquare(UIRect{0, 0, double(width()), double(height())}, backingScale(painter));
    const UIIcons::Icon& icon = pointsUp_ ? UIIcons::chevronUp : UIIcons::chevronDown;
    UIIcons::strokeIcon(icon, &painter, SettingsTheme::textMuted().resolved(), Qt::RoundCap,
                        icon.viewBox, QRectF(square.x, square.y, square.width, square.height), 1.5,
                        Qt::RoundJoin);
}

} // namespace nerevo
