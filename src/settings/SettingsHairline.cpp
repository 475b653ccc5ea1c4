#include "settings/SettingsHairline.h"

#include "ui/PaperQtBridge.h"

#include <QPainter>
#include <algorithm>

namespace nerevo {

SettingsHairline::SettingsHairline(const DynamicColor& color, QWidget* parent)
    : QWidget(parent)
    , color_(color) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsHairline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double thickness = std::max(SettingsTheme::hairlineWidth, 1 / backingScale(painter));
    painter.fillRect(QRectF(0, 0, width(), thickness), color_.resolved());
}

} // namespace nerevo
