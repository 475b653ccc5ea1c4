#pragma once

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace nerevo {

// The shadow a view casts under its shape, painted by the view itself: a blurred copy of the
// shape in the colour at the opacity, moved by the offset (y down). Like a fresh layer it starts
// with opacity 0, so it casts nothing until it is given a level (SettingsTheme::applyElevation).
class LayerShadow {
public:
    QColor color = Qt::black;
    double opacity = 0;
    double radius = 3; // blur radius in points (the Gaussian's standard deviation)
    QPointF offset{0, 3};
    // False once a shadow is set: the owner must leave room around its shape for extent().
    bool clipsToBounds = true;

    bool isVisible() const { return opacity > 0 && color.alpha() > 0; }
    // How far the shadow reaches past the shape on each side.
    QMarginsF extent() const;
    // The blurred image is kept for the next paint of the same shape, colour, radius and pixel
    // ratio, so that repainting a view (hover, press) does not blur again.
    void paint(QPainter& painter, const QPainterPath& shape) const;

private:
    struct Rendered {
        QPainterPath shape;
        QColor color;
        double radius = -1;
        double devicePixelRatio = 0;
        QImage image;
        QPointF origin;
    };
    mutable Rendered rendered_;
};

} // namespace nerevo
