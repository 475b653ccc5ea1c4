#include "ui/UIIconStroke.h"

#include "ui/IconStroker.h"

#include <QPainter>
#include <cmath>

namespace nerevo::UIIconStroke {

bool TemplateImage::draw(QPainter* painter, const QRectF& rect, const QColor& tint) const {
    if (!painter || !painter->isActive()) {
        return false;
    }
    painter->save();
    UIIcons::strokeIcon(*icon_, painter, tint, Qt::RoundCap, icon_->viewBox, rect, lineWidth_,
                        Qt::RoundJoin);
    painter->restore();
    return true;
}

QPixmap TemplateImage::pixmap(const QColor& tint, double devicePixelRatio) const {
    const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const int pixels = static_cast<int>(std::lround(side_ * dpr));
    QPixmap image(pixels, pixels);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(&painter, QRectF(0, 0, side_, side_), tint);
    return image;
}

TemplateImage iconTemplateImage(const UIIcons::Icon& icon, double size, double lineWidth,
                                double backingScale) {
    const UIRect square = pixelAlignedSquare(UIRect{0, 0, size, size}, backingScale);
    return TemplateImage(icon, square.width, lineWidth);
}

} // namespace nerevo::UIIconStroke
