#include "ui/IconStroker.h"

#include "core/Overloaded.h"

#include <QPainter>
#include <QTransform>

namespace nerevo::UIIcons {

QPainterPath iconPath(const Icon& icon) {
    QPainterPath path;
    for (const Command& command : icon.commands) {
        std::visit(Overloaded{
                       [&](const Move& m) { path.moveTo(m.x, m.y); },
                       [&](const Line& l) { path.lineTo(l.x, l.y); },
                       [&](const Cubic& c) { path.cubicTo(c.x1, c.y1, c.x2, c.y2, c.x, c.y); },
                       [&](const Close&) { path.closeSubpath(); },
                   },
                   command);
    }
    return path;
}

QPainterPath iconFitTransform(const QPainterPath& path, double viewBoxSide, const QRectF& rect) {
    const FitTransform fit =
        iconFit(viewBoxSide, UIRect{rect.x(), rect.y(), rect.width(), rect.height()});
    return QTransform(fit.unit, 0, 0, fit.unit, fit.dx, fit.dy).map(path);
}

void strokeIcon(const Icon& icon, QPainter* painter, const QColor& color, Qt::PenCapStyle cap,
                double viewBoxSide, const QRectF& rect, double lineWidth, Qt::PenJoinStyle join) {
    if (!painter || !(lineWidth > 0)) {
        return;
    }
    const UIRect inset =
        strokeInsetRect(UIRect{rect.x(), rect.y(), rect.width(), rect.height()}, lineWidth);
    const QPainterPath path = iconFitTransform(iconPath(icon), viewBoxSide,
                                               QRectF(inset.x, inset.y, inset.width, inset.height));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(color, lineWidth, Qt::SolidLine, cap, join);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}

} // namespace nerevo::UIIcons
