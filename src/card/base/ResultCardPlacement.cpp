#include "card/base/ResultCardPlacement.h"

#include <algorithm>
#include <cmath>

namespace nerevo::ResultCardPlacement {

namespace {

using platform::Point;
using platform::Rect;
using platform::Screen;
using platform::ScreenLayout;

// A pointer location is inside a frame by its left and top edges, not by its right and bottom
// ones: with y up, the top row of a screen lies at its maxY.
bool pointerInside(const Rect& frame, Point p) {
    return p.x >= frame.minX() && p.x < frame.maxX() && p.y > frame.minY() && p.y <= frame.maxY();
}

Rect workingArea(const Screen* screen) {
    return screen ? screen->visibleFrame : fallbackVisibleFrame;
}

} // namespace

const Screen* screen(Point containing, const ScreenLayout& screens) {
    if (const Screen* found = screens.screenContaining(containing)) {
        return found;
    }
    return screens.primary();
}

Point origin(const std::optional<Rect>& selection, Size size, Point anchor,
             const ScreenLayout& screens) {
    const double w = size.width;
    const double h = size.height;
    Rect area;
    double x = 0;
    double y = 0;
    if (selection && selection->width > 0 && selection->height > 0) {
        const Rect& s = *selection;
        area = workingArea(screen({s.midX(), s.midY()}, screens));
        x = s.midX() - w * 0.5;
        y = s.minY() - h - 10;
        if (area.minY() > y) {
            y = s.maxY() + 10;
        }
    } else {
        const Screen* under = nullptr;
        for (const Screen& candidate : screens.screens()) {
            if (pointerInside(candidate.frame, anchor)) {
                under = &candidate;
                break;
            }
        }
        area = workingArea(under ? under : screens.primary());
        x = anchor.x + 14;
        if (area.maxX() < x + w) {
            x = anchor.x - w - 14;
        }
        y = anchor.y - h - 14;
        if (y < area.minY()) {
            y = anchor.y + 14;
        }
    }
    x = std::min(std::max(x, area.minX() + 8), area.maxX() - w - 8);
    y = std::min(std::max(y, area.minY() + 8), area.maxY() - h - 8);
    return {x, y};
}

Resize resizeKeepingTop(const Rect& current, Size requested, double scale, double heightLimit,
                        const std::optional<Rect>& visibleFrame) {
    const double least = 60 * scale;
    const double height = std::isfinite(requested.height) && requested.height > 0
                              ? std::clamp(requested.height, least, std::max(least, heightLimit))
                              : least;
    // A width that is no number keeps the panel's.
    const double width =
        std::isfinite(requested.width) ? std::max(requested.width, 1.0) : current.width;
    double y = current.maxY() - height;
    if (visibleFrame && visibleFrame->minY() >= y) {
        y = visibleFrame->minY();
    }
    return {{current.minX(), y, width, height}, std::abs(width - current.width) >= 0.5};
}

} // namespace nerevo::ResultCardPlacement
