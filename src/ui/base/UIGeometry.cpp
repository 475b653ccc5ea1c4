#include "ui/base/UIGeometry.h"

#include <algorithm>
#include <cmath>

namespace nerevo {

double roundHalfAway(double value) {
    return std::round(value);
}

double toHalfPoint(double value) {
    return roundHalfAway(value * 2) / 2;
}

UIRect pixelAlignedSquare(const UIRect& rect, double backingScale) {
    if (!(backingScale > 0)) {
        if (rect.width <= 0 || rect.height <= 0) {
            return {};
        }
        const double x0 = std::floor(rect.minX());
        const double y0 = std::floor(rect.minY());
        return {x0, y0, std::ceil(rect.maxX()) - x0, std::ceil(rect.maxY()) - y0};
    }
    const double b = backingScale;
    const double side = roundHalfAway(std::min(rect.width, rect.height) * b) / b;
    const double x = roundHalfAway((rect.midX() - side / 2) * b) / b;
    const double y = roundHalfAway((rect.midY() - side / 2) * b) / b;
    return {x, y, side, side};
}

std::optional<FocusRingShape> focusRingShape(const UIRect& bounds, double cornerRadius) {
    const UIRect ring = bounds.insetBy(1, 1);
    if (ring.width <= 0 || ring.height <= 0) {
        return std::nullopt;
    }
    const double radius =
        std::max(0.0, std::min(std::min(ring.width, ring.height) / 2, cornerRadius));
    return FocusRingShape{ring, radius};
}

} // namespace nerevo
