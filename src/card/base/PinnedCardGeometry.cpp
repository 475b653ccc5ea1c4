#include "card/base/PinnedCardGeometry.h"

#include "card/base/ResultCardPlacement.h"

#include <algorithm>

namespace nerevo::PinnedCardGeometry {

double listViewportHeight(int count, int maxRows, double rowHeight, double spacing) {
    const int n = (count < 2 || maxRows < 2) ? 1 : std::min(count, maxRows);
    return n * rowHeight + (n - 1) * spacing;
}

double clamp(double value, double lower, double upper) {
    return std::min(std::max(lower, upper), std::max(value, lower));
}

platform::Rect visibleFrame(const platform::Rect& frame, const platform::ScreenLayout& screens) {
    for (const platform::Screen& screen : screens.screens()) {
        const platform::Rect common = platform::intersection(screen.frame, frame);
        if (common.width > 0 && common.height > 0) {
            return screen.visibleFrame;
        }
    }
    const platform::Screen* main = screens.primary();
    return main ? main->visibleFrame : ResultCardPlacement::fallbackVisibleFrame;
}

double SizeBounds::width(double requested) const {
    return std::min(maxWidth, std::max(requested, minWidth));
}

double SizeBounds::height(double fitting) const {
    return clamp(fitting, minHeight, maxHeight);
}

SizeBounds sizeBounds(const platform::Rect& visible, double s, std::optional<double> scrollChrome) {
    SizeBounds b;
    b.minWidth = 200 * s;
    b.maxWidth = std::max(b.minWidth, visible.width - 16 * s);
    b.minHeight = scrollChrome ? 32 * s + *scrollChrome : 120 * s;
    b.maxHeight = std::max(b.minHeight, visible.height - 16 * s);
    return b;
}

platform::Rect placedFrame(const platform::Rect& source, double width, double height,
                           const platform::Rect& visible) {
    double left = std::max(source.x, visible.minX() + 8);
    left = std::min(visible.maxX() - width - 8, left);
    if (left < visible.minX() + 8) {
        left = visible.minX() + 8;
    }
    const double top =
        std::min(visible.maxY() - 8, std::max(source.maxY(), visible.minY() + height + 8));
    return {left, top - height, width, height};
}

} // namespace nerevo::PinnedCardGeometry
