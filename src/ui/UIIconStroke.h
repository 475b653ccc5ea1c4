#pragma once

#include "ui/base/UIIcons.h"

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace nerevo::UIIconStroke {

inline constexpr double iconTemplateImageDefaultLineWidth = 1.5;

// A stroke icon as an image drawn on demand in the ink of whoever shows it (a template image:
// its strokes stand for the tint).
class TemplateImage {
public:
    TemplateImage(const UIIcons::Icon& icon, double side, double lineWidth)
        : icon_(&icon)
        , side_(side)
        , lineWidth_(lineWidth) {}

    const UIIcons::Icon& icon() const { return *icon_; }
    // The image's side in points, whole device pixels for the backing scale it was made for.
    double side() const { return side_; }
    double lineWidth() const { return lineWidth_; }

    // Strokes the icon into the rectangle with round caps and joins; false, drawing nothing,
    // without an active painter.
    bool draw(QPainter* painter, const QRectF& rect, const QColor& tint) const;
    // The image rendered in the tint for a screen of the device pixel ratio.
    QPixmap pixmap(const QColor& tint, double devicePixelRatio) const;

private:
    const UIIcons::Icon* icon_;
    double side_;
    double lineWidth_;
};

// The image of the icon at the size (pt), aligned to the pixels of the backing scale: 13.25 pt at
// scale 2 is 13.5 pt, at scale 1 it is 13 pt.
TemplateImage iconTemplateImage(const UIIcons::Icon& icon, double size, double lineWidth,
                                double backingScale);

} // namespace nerevo::UIIconStroke
