#pragma once

// Drawing the stroke icons with QPainter.

#include "ui/base/UIIcons.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace nerevo::UIIcons {

// The icon's commands as a path in view-box units.
QPainterPath iconPath(const Icon& icon);
// The path scaled and moved so that a view box of the side sits centred in the rectangle.
QPainterPath iconFitTransform(const QPainterPath& path, double viewBoxSide, const QRectF& rect);
// Strokes the icon inside the rectangle (inset by half the line width, so the stroke stays
// within it). Nothing for a line width of 0 or less, or without a painter. The painter's state is
// left as it was.
void strokeIcon(const Icon& icon, QPainter* painter, const QColor& color, Qt::PenCapStyle cap,
                double viewBoxSide, const QRectF& rect, double lineWidth, Qt::PenJoinStyle join);

} // namespace nerevo::UIIcons
