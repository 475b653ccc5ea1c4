#include "capture/RegionSelectionGeometry.h"

#include <algorithm>
#include <cmath>

namespace nerevo::RegionSelectionGeometry {

using platform::Point;
using platform::Rect;

Rect selectionRect(Point s, Point p) {
    return {std::min(p.x, s.x), std::min(p.y, s.y), std::abs(p.x - s.x), std::abs(p.y - s.y)};
}

bool finishes(const Rect& selection) {
    return selection.width >= kMinimumSide && selection.height >= kMinimumSide;
}

bool isShown(const Rect& selection) {
    return selection.width >= 1 && selection.height >= 1;
}

std::vector<Rect> dimBands(const Rect& b, const Rect& s) {
    const Rect candidates[] = {
        {b.minX(), s.maxY(), b.width, b.maxY() - s.maxY()},
        {b.minX(), b.minY(), b.width, s.minY() - b.minY()},
        {b.minX(), s.minY(), s.minX() - b.minX(), s.height},
        {s.maxX(), s.minY(), b.maxX() - s.maxX(), s.height},
    };
    std::vector<Rect> bands;
    for (const Rect& band : candidates) {
        if (band.width > 0 && band.height > 0) {
            bands.push_back(band);
        }
    }
    return bands;
}

double borderWidth(std::optional<double> backingScale) {
    const double scale = backingScale && *backingScale > 0 ? *backingScale : 2;
    return 1 / scale;
}

Rect borderPath(const Rect& selection, double width) {
    return selection.insetBy(width / 2, width / 2);
}

std::string sizeLabel(const Rect& selection) {
    return std::to_string(static_cast<long long>(std::trunc(selection.width))) + " × " +
           std::to_string(static_cast<long long>(std::trunc(selection.height)));
}

Label label(const Rect& b, const Rect& s, Size text) {
    double x = s.maxX() - text.width - 12;
    double y = s.minY() + 6;
    if (b.minX() > x) {
        x = s.minX() + 6;
    }
    if (b.minY() > y) {
        y = s.maxY() - text.height - 10;
    }
    return {{x, y, text.width + 12, text.height + 6}, {x + 6, y + 3}};
}

Hint hint(const Rect& b, double textWidth, double lineHeight, double k) {
    const double horizontal = 16 * k;
    const double vertical = 8 * k;
    const double width = std::min(2 * horizontal + textWidth, b.width);
    const double height = 2 * vertical + lineHeight;
    const Rect pill{(b.width - width) * 0.5, b.maxY() - 24 * k - height, width, height};
    return {pill, pill.insetBy(horizontal, vertical), 6};
}

} // namespace nerevo::RegionSelectionGeometry
