#include "platform/Screens.h"

#include <algorithm>

namespace nerevo::platform {

ScreenLayout::ScreenLayout(const std::vector<DisplayMonitor>& monitors, double scale)
    : scale_(scale > 0 ? scale : 1) {
    if (monitors.empty()) {
        return;
    }
    auto primary = std::find_if(monitors.begin(), monitors.end(),
                                [](const DisplayMonitor& m) { return m.primary; });
    if (primary == monitors.end()) {
        primary = monitors.begin();
    }
    primaryDisplay_ = primary->bounds;
    auto add = [this](const DisplayMonitor& m) {
        Rect work = m.bounds;
        if (m.workArea.width > 0 && m.workArea.height > 0) {
            const Rect inside = intersection(m.bounds, m.workArea);
            if (inside.width > 0) {
                work = inside;
            }
        }
        screens_.push_back({m.name, convertToGlobal(m.bounds), convertToGlobal(work), scale_});
    };
    add(*primary);
    for (auto it = monitors.begin(); it != monitors.end(); ++it) {
        if (it != primary) {
            add(*it);
        }
    }
}

const Screen* ScreenLayout::screenContaining(Point global) const {
    for (const Screen& screen : screens_) {
        if (screen.frame.contains(global)) {
            return &screen;
        }
    }
    return nullptr;
}

// Global y grows upwards from the primary's bottom edge; display y grows downwards from the
// display's top edge.
Point ScreenLayout::toGlobal(Point display) const {
    if (screens_.empty()) {
        return display;
    }
    return {(display.x - primaryDisplay_.x) / scale_,
            (primaryDisplay_.maxY() - display.y) / scale_};
}

Rect ScreenLayout::toGlobal(const Rect& display) const {
    return screens_.empty() ? display : convertToGlobal(display);
}

Rect ScreenLayout::convertToGlobal(const Rect& display) const {
    return {(display.x - primaryDisplay_.x) / scale_,
            (primaryDisplay_.maxY() - display.maxY()) / scale_, display.width / scale_,
            display.height / scale_};
}

Point ScreenLayout::toDisplay(Point global) const {
    if (screens_.empty()) {
        return global;
    }
    return {primaryDisplay_.x + global.x * scale_, primaryDisplay_.maxY() - global.y * scale_};
}

Rect ScreenLayout::toDisplay(const Rect& global) const {
    if (screens_.empty()) {
        return global;
    }
    return {primaryDisplay_.x + global.x * scale_, primaryDisplay_.maxY() - global.maxY() * scale_,
            global.width * scale_, global.height * scale_};
}

} // namespace nerevo::platform
