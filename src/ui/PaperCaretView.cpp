#include "ui/PaperCaretView.h"

#include "ui/IconStroker.h"
#include "ui/SettingsTheme.h"

#include <QPainter>
#include <QWindow>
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
    const QWindow* window = this->window()->windowHandle();
    const double backingScale = window ? window->devicePixelRatio() : 2;
    const UIRect square =
        pixelAlignedSquare(UIRect{0, 0, double(width()), double(height())}, backingScale);
    QPainter painter(this);
    UIIcons::strokeIcon(pointsUp_ ? UIIcons::chevronUp : UIIcons::chevronDown, &painter,
                        SettingsTheme::textMuted().resolved(), Qt::RoundCap, 24,
                        QRectF(square.x, square.y, square.width, square.height), 1.5,
                        Qt::RoundJoin);
}

} // namespace nerevo
